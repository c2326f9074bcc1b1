; Text video through interrupt 10h and video memory: mode 3, a blue window scrolled clear, the
; cursor placed, characters with attributes (09h), characters alone (0Ah), the teletype (0Eh),
; a line scrolled down (07h), the cursor read back (03h), and a row written straight into
; B800h. Ends with status 0, or 1 when the cursor is not where it was put.
        cpu     8086
        org     100h
        mov     ax, 0003h
        int     10h
        mov     ax, 0600h               ; rows 2-6, columns 10-49 blue
        mov     bh, 1Fh
        mov     cx, 020Ah
        mov     dx, 0631h
        int     10h
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 030Ch               ; row 3, column 12
        int     10h
        mov     ax, 0958h               ; five yellow-on-red X
        mov     bx, 004Eh
        mov     cx, 5
        int     10h
        mov     ah, 02h
        mov     dx, 040Ch
        int     10h
        mov     ax, 0A2Dh               ; ten '-' keeping the blue
        mov     cx, 10
        int     10h
        mov     ah, 02h
        mov     dx, 050Ch
        int     10h
        mov     si, tty
.tty:   lodsb
        or      al, al
        jz      .scroll
        mov     ah, 0Eh
        int     10h
        jmp     .tty
.scroll:
        mov     ax, 0701h               ; rows 10-12 down by one, green
        mov     bh, 20h
        mov     cx, 0A00h
        mov     dx, 0C4Fh
        int     10h
        mov     ah, 03h
        xor     bh, bh
        int     10h
        cmp     dx, 0512h               ; after "tty ok" on row 5 from column 12
        jne     fail
        mov     ax, 0B800h              ; row 20 straight into video memory
        mov     es, ax
        mov     di, 20 * 160
        mov     si, direct
        mov     ah, 70h
.put:   lodsb
        or      al, al
        jz      .end
        stosw
        jmp     .put
.end:   mov     ah, 02h
        xor     bh, bh
        mov     dx, 1700h               ; the cursor on row 23
        int     10h
        mov     ax, 4C00h
        int     21h
fail:   mov     ax, 4C01h
        int     21h

tty     db      "tty ok", 0
direct  db      "written to B800h directly", 0
