; The screen fill: the 80 x 25 text screen at B800h filled with REP STOSW, 4000 times, each
; time another character and colour.
        cpu     8086
        org     100h
        mov     ax, 0B800h
        mov     es, ax
        mov     dx, 4000
        mov     ax, 1F41h
.again: xor     di, di
        mov     cx, 2000
        cld
        rep     stosw
        inc     al
        dec     dx
        jnz     .again
        mov     ax, 4C00h
        int     21h
