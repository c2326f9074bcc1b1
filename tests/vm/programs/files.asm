; Files and folders through interrupt 21h: create, write, append, read back, a folder made and
; entered, the current folder, rename, delete, find first / next. Ends with status 3.
%include "dos.inc"
        cpu     8086
        org     100h
        create  out_name                ; create OUT.TXT
        jc      fail
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 6
        mov     dx, hello
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 3D02h               ; open it again, to the end, append
        mov     dx, out_name
        int     21h
        jc      fail
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     ah, 40h
        mov     cx, 6
        mov     dx, world
        int     21h
        mov     ax, 4200h               ; back to the start and read it all
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     ah, 3Fh
        mov     cx, 64
        mov     dx, buffer
        int     21h
        mov     [got], ax
        mov     ah, 3Eh
        int     21h
        write_file back_name, buffer, [got] ; the bytes read, into BACK.TXT
        mov     ah, 39h                 ; SUB, entered, the current folder written there
        mov     dx, sub_name
        int     21h
        jc      fail
        mov     ah, 3Bh
        mov     dx, sub_name
        int     21h
        jc      fail
        mov     ah, 47h
        xor     dl, dl
        mov     si, buffer
        int     21h
        mov     di, buffer              ; its length
        mov     cx, 64
        xor     al, al
        repne   scasb
        sub     di, buffer + 1
        mov     [got], di
        write_file cwd_name, buffer, [got]
        mov     ah, 3Bh
        mov     dx, up
        int     21h
        mov     ah, 56h                 ; rename BACK.TXT to MOVED.TXT
        mov     dx, back_name
        mov     di, moved_name
        int     21h
        jc      fail
        create  gone_name               ; a file to delete
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        mov     ah, 41h
        mov     dx, gone_name
        int     21h
        jc      fail
        mov     ah, 41h                 ; deleting it twice fails with 2
        mov     dx, gone_name
        int     21h
        jnc     fail
        cmp     ax, 2
        jne     fail
        mov     ah, 1Ah                 ; find *.TXT: the names, one a line, into LIST.LST
        mov     dx, dta
        int     21h
        create  list_name
        mov     [list], ax
        mov     ah, 4Eh
        xor     cx, cx
        mov     dx, pattern
        int     21h
.next:  jc      .done
        mov     di, dta + 30
        mov     cx, 13
        xor     al, al
        repne   scasb
        mov     byte [di - 1], 13
        mov     byte [di], 10
        sub     di, dta + 30 - 1
        mov     cx, di
        mov     ah, 40h
        mov     bx, [list]
        mov     dx, dta + 30
        int     21h
        mov     ah, 4Fh
        int     21h
        jmp     .next
.done:  mov     ah, 3Eh
        mov     bx, [list]
        int     21h
        mov     ax, 4C03h
        int     21h
fail:   mov     ax, 4C01h
        int     21h

out_name   db "OUT.TXT", 0
back_name  db "BACK.TXT", 0
moved_name db "MOVED.TXT", 0
gone_name  db "GONE.TXT", 0
cwd_name   db "CWD.TXT", 0
list_name  db "LIST.LST", 0
sub_name   db "SUB", 0
up         db "..", 0
pattern    db "*.TXT", 0
hello      db "hello "
world      db "world!"
got        dw 0
list       dw 0
dta        times 43 db 0
buffer     times 64 db 0
