; The string copy: 60000 bytes with REP MOVSB from one segment to another, 400 times.
        cpu     8086
        org     100h
        mov     ax, cs
        add     ax, 1000h
        mov     es, ax
        mov     dx, 400
.again: xor     si, si
        xor     di, di
        mov     cx, 60000
        cld
        rep     movsb
        dec     dx
        jnz     .again
        mov     ax, 4C00h
        int     21h
