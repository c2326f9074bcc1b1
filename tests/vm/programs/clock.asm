; Date and time: DOS 2Ah and 2Ch and the BIOS clock 1Ah (02h, 04h in BCD, 00h ticks), written
; as "YYYY-MM-DD HH:MM:SS" from DOS and "YYYY-MM-DD HH:MM:SS" from the BIOS into CLOCK.TXT, one
; line each, then whether the tick count agrees with the time of day (within a minute).
; Ends with status 0, or 1 when the ticks disagree.
%include "dos.inc"
        cpu     8086
        org     100h
        mov     di, text
        mov     ah, 2Ah
        int     21h
        mov     ax, cx
        call    dec4
        mov     al, '-'
        stosb
        mov     al, dh
        call    dec2
        mov     al, '-'
        stosb
        mov     al, dl
        call    dec2
        mov     al, ' '
        stosb
        mov     ah, 2Ch
        int     21h
        mov     [seconds], dh
        mov     [minutes], cl
        mov     [hours], ch
        mov     al, ch
        call    dec2
        mov     al, ':'
        stosb
        mov     al, cl
        call    dec2
        mov     al, ':'
        stosb
        mov     al, dh
        call    dec2
        mov     ax, 0A0Dh
        stosw
        mov     ah, 04h                 ; the BIOS date, BCD
        int     1Ah
        mov     al, ch
        call    hex2
        mov     al, cl
        call    hex2
        mov     al, '-'
        stosb
        mov     al, dh
        call    hex2
        mov     al, '-'
        stosb
        mov     al, dl
        call    hex2
        mov     al, ' '
        stosb
        mov     ah, 02h                 ; the BIOS time, BCD
        int     1Ah
        mov     al, ch
        call    hex2
        mov     al, ':'
        stosb
        mov     al, cl
        call    hex2
        mov     al, ':'
        stosb
        mov     al, dh
        call    hex2
        mov     ax, 0A0Dh
        stosw
        write_file name, text, di
        ; ticks / 1092 (18.2 a second) = minutes since midnight: against the time of day
        xor     ah, ah
        int     1Ah                     ; CX:DX ticks
        mov     ax, dx
        mov     dx, cx
        mov     bx, 1092
        div     bx
        mov     [by_ticks], ax
        mov     al, [hours]
        mov     bl, 60
        mul     bl
        add     al, [minutes]
        adc     ah, 0
        sub     ax, [by_ticks]
        jns     .pos
        neg     ax
.pos:   cmp     ax, 1                   ; within a minute, the ticks rounding down
        ja      fail
        mov     ax, 4C00h
        int     21h
fail:   mov     ax, 4C01h
        int     21h

dec4:   mov     bl, 100                 ; AX < 10000 as four digits
        div     bl
        push    ax
        call    dec2
        pop     ax
        mov     al, ah
dec2:   aam                             ; AL < 100 as two digits
        xchg    al, ah
        add     ax, '00'
        stosw
        ret
hex2:   push    cx
        push    ax
        mov     cl, 4
        shr     al, cl
        call    .digit
        pop     ax
        pop     cx
        and     al, 0Fh
        jmp     .digit
.digit: add     al, '0'
        stosb
        ret

name    db      "CLOCK.TXT", 0
seconds db      0
minutes db      0
hours   db      0
by_ticks dw     0
text    times 64 db 0
