; Calls interrupt 60h, where no driver is installed on the built-in machine.
        cpu     8086
        org     100h
        mov     ah, 12h
        int     60h
        mov     ax, 4C00h
        int     21h
