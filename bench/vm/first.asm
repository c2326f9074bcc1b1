; Start-up to the first screen: clears the screen through the BIOS, writes a line and waits
; for a key.
        cpu     8086
        org     100h
        mov     ax, 0003h
        int     10h
        mov     ah, 09h
        mov     dx, text
        int     21h
        xor     ah, ah
        int     16h
        mov     ax, 4C00h
        int     21h
text    db      "first screen$"
