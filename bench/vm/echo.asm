; Key to echo: each key read through interrupt 16h is echoed with the teletype, until Escape.
        cpu     8086
        org     100h
.key:   xor     ah, ah
        int     16h
        cmp     al, 1Bh
        je      .end
        mov     ah, 0Eh
        int     10h
        jmp     .key
.end:   mov     ax, 4C00h
        int     21h
