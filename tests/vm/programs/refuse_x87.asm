; Uses the x87 floating-point unit, which the built-in machine's processor lacks.
        cpu     386
        org     100h
        fninit
        fld1
        mov     ax, 4C00h
        int     21h
