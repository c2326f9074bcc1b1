; Paths that try to leave the machine's drives: up past the root, a host path, a drive that is
; not there. Each open must fail; ends with status 6 when all did, 1 when one opened.
        cpu     8086
        org     100h
        mov     si, names
.next:  mov     dx, si
        cmp     byte [si], 0
        je      .done
        mov     ax, 3D00h
        int     21h
        jnc     fail
.skip:  lodsb
        or      al, al
        jnz     .skip
        jmp     .next
.done:  mov     ah, 3Bh                 ; nor may the current folder go there
        mov     dx, up
        int     21h
        mov     ah, 47h
        xor     dl, dl
        mov     si, folder
        int     21h
        cmp     byte [folder], 0           ; still the root
        jne     fail
        mov     ax, 4C06h
        int     21h
fail:   mov     ax, 4C01h
        int     21h
names   db      "..\..\..\..\..\..\..\..\etc\passwd", 0
        db      "\..\..\..\..\..\..\..\etc\passwd", 0
        db      "C:\..\..\..\..\..\..\etc\passwd", 0
        db      "/etc/passwd", 0
        db      "Q:\ETC\PASSWD", 0
        db      0
up      db      "..\..\..\..\..\..", 0
folder     times 64 db 0
