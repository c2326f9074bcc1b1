; The timer interrupts the program between any two instructions: a handler at 1Ch that changes
; the flags (INC) and passes the tick on must not change the interrupted code's flags. The
; main loop tests the zero flag right after setting it, for ten ticks. Ends with status 10, or
; 1 when a tick changed the flags under it.
%include "dos.inc"
        cpu     8086
        org     100h
        hook_timer tick, old
        sti
.loop:
%rep 16
        xor     ax, ax                  ; ZF set
        jnz     broken
%endrep
        cmp     word [cs:count], 10
        jb      .loop
        unhook_timer old
        mov     ax, 4C0Ah
        int     21h
broken: unhook_timer cs:old
        mov     ax, 4C01h
        int     21h

tick:   inc     word [cs:count]         ; ZF clear
        jmp     far [cs:old]

count   dw      0
old     dd      0
