; Ctrl-C: a key read through DOS 08h; a Ctrl-C there ends the program through DOS's own
; interrupt 23h routine (status 0), any other key lets it end with status 9.
        cpu     8086
        org     100h
        mov     ah, 08h
        int     21h
        mov     ax, 4C09h
        int     21h
