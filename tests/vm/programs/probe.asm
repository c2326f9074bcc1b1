; What programs probe for and must find missing, not refused: a keyboard function the BIOS does
; not have (AX unchanged), VESA (AX not 004Fh), video state information (AL not 1Bh), an XMS
; driver and Windows through 2Fh (AL unchanged). Ends with status 8 when all say "not there".
        cpu     8086
        org     100h
        mov     ax, 9200h               ; keyboard capability check
        int     16h
        cmp     ax, 9200h
        jne     fail
        mov     ax, 4F00h               ; VESA information
        int     10h
        cmp     ax, 004Fh
        je      fail
        mov     ax, 1B00h               ; video state information
        xor     bx, bx
        int     10h
        cmp     al, 1Bh
        je      fail
        mov     ax, 4300h               ; XMS driver
        int     2Fh
        cmp     al, 80h
        je      fail
        mov     ax, 1600h               ; Windows enhanced mode
        int     2Fh
        or      al, al
        jnz     fail
        mov     ax, 4C08h
        int     21h
fail:   mov     ax, 4C01h
        int     21h
