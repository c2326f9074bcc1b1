; The timer: a handler hooked at 1Ch (35h, 25h) counts ticks and passes each on to the old
; vector; the program waits with HLT for three of them, puts the vector back and ends with
; status 3.
        cpu     8086
        org     100h
        mov     ax, 351Ch
        int     21h
        mov     [old], bx
        mov     [old + 2], es
        mov     ax, 251Ch
        mov     dx, tick
        int     21h
        sti
.wait:  hlt
        cmp     word [cs:count], 3
        jb      .wait
        push    ds
        lds     dx, [old]
        mov     ax, 251Ch
        int     21h
        pop     ds
        mov     ax, 4C03h
        int     21h

tick:   inc     word [cs:count]
        jmp     far [cs:old]

count   dw      0
old     dd      0
