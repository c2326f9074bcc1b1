; Mode 7: the monochrome text screen at B000h, written directly, and the mode read back.
; Ends with status 7 when 0Fh reports mode 7 and 80 columns.
        cpu     8086
        org     100h
        mov     ax, 0007h
        int     10h
        mov     ax, 0B000h
        mov     es, ax
        xor     di, di
        mov     si, text
        mov     ah, 0Fh                 ; bright
.put:   lodsb
        or      al, al
        jz      .mode
        stosw
        jmp     .put
.mode:  mov     ah, 0Fh
        int     10h
        cmp     ax, 5007h
        jne     fail
        mov     ax, 4C07h
        int     21h
fail:   mov     ax, 4C01h
        int     21h
text    db      "monochrome at B000h", 0
