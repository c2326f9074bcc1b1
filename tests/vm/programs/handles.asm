; Handles shared and moved (45h, 46h): DUP.TXT gets "abcdefgh" through three handles,
; standard output among them for a while; "ok" then reaches the screen again. Ends with
; status 2, or 1 when a call fails.
%include "dos.inc"
        cpu     8086
        org     100h
        create  name
        jc      fail
        mov     [h1], ax
        mov     bx, ax
        mov     dx, ab
        call    write2
        mov     ah, 45h                 ; a second handle on DUP.TXT
        mov     bx, [h1]
        int     21h
        jc      fail
        mov     [h2], ax
        mov     bx, ax
        mov     dx, cd
        call    write2
        mov     ah, 3Eh                 ; the first one closed, the file stays open
        mov     bx, [h1]
        int     21h
        mov     bx, [h2]
        mov     dx, ef
        call    write2
        mov     ah, 45h                 ; standard output kept aside
        mov     bx, 1
        int     21h
        jc      fail
        mov     [h3], ax
        mov     ah, 46h                 ; standard output into DUP.TXT
        mov     bx, [h2]
        mov     cx, 1
        int     21h
        jc      fail
        mov     bx, 1
        mov     dx, gh
        call    write2
        mov     ah, 46h                 ; and back to the screen
        mov     bx, [h3]
        mov     cx, 1
        int     21h
        jc      fail
        mov     ah, 3Eh
        mov     bx, [h3]
        int     21h
        mov     ah, 3Eh
        mov     bx, [h2]
        int     21h
        mov     bx, 1
        mov     dx, ok
        call    write2
        mov     ax, 4C02h
        int     21h
fail:   mov     ax, 4C01h
        int     21h

write2: mov     ah, 40h                 ; two bytes at DX to handle BX
        mov     cx, 2
        int     21h
        ret

name    db      "DUP.TXT", 0
ab      db      "ab"
cd      db      "cd"
ef      db      "ef"
gh      db      "gh"
ok      db      "ok"
h1      dw      0
h2      dw      0
h3      dw      0
