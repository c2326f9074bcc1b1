; Programs the timer chip through port 43h, which the built-in machine does not have.
        cpu     8086
        org     100h
        mov     al, 36h
        out     43h, al
        mov     ax, 4C00h
        int     21h
