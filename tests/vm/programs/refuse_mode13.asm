; Asks for video mode 13h (320 x 200, 256 colours): the built-in machine has text modes only.
        cpu     8086
        org     100h
        mov     ax, 0013h
        int     10h
        mov     ax, 4C00h
        int     21h
