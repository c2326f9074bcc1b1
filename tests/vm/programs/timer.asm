; The timer: a handler hooked at 1Ch (35h, 25h) counts ticks and passes each on to the old
; vector; the program waits with HLT for three of them, puts the vector back and ends with
; status 3.
%include "dos.inc"
        cpu     8086
        org     100h
        hook_timer tick, old
        sti
.wait:  hlt
        cmp     word [cs:count], 3
        jb      .wait
        unhook_timer old
        mov     ax, 4C03h
        int     21h

tick:   inc     word [cs:count]
        jmp     far [cs:old]

count   dw      0
old     dd      0
