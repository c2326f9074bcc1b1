; The mouse driver through interrupt 33h: reset (AX = FFFFh and the buttons when installed),
; the pointer moved (04h) and read back (03h). Ends with status 2 or 3 (the buttons) when the
; position read back is the one set, 0 when no driver is installed, 1 when it disagrees.
        cpu     8086
        org     100h
        xor     ax, ax
        int     33h
        or      ax, ax
        jz      none
        mov     [buttons], bl
        mov     ax, 4
        mov     cx, 80
        mov     dx, 48
        int     33h
        mov     ax, 3
        int     33h
        cmp     cx, 80
        jne     fail
        cmp     dx, 48
        jne     fail
        mov     ah, 4Ch
        mov     al, [buttons]
        int     21h
none:   mov     ax, 4C00h
        int     21h
fail:   mov     ax, 4C01h
        int     21h
buttons db      0
