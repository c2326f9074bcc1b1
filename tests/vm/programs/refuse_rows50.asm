; Loads the 8 x 8 font, which makes 50 text rows on a VGA: the built-in machine has 25.
        cpu     8086
        org     100h
        mov     ax, 1112h
        xor     bl, bl
        int     10h
        mov     ax, 4C00h
        int     21h
