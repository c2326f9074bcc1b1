; Ends at once: the start-up and the end alone.
        cpu     8086
        org     100h
        mov     ax, 4C00h
        int     21h
