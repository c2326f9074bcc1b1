; A sample-drive program: clears the screen, shows its title and "press a key", waits for one
; and ends with status 0. Given /Q on its command line it only writes its title (and CR LF) to
; standard output, so that a test can redirect it to a file.
;
; Included by the one-line wrapper the build writes for each program, which defines
;   TITLE  the title, a string
;   SIZE   the file size in bytes (the search tells versions apart by size), padded with zeros
;   EXE    (optional) an MZ .EXE with one segment relocation instead of a .COM
; nasm -f bin -I examples/programs/ -o DIGGER.COM digger.asm

        cpu     8086

%ifdef EXE
; The MZ header: 28 bytes of fields and one relocation entry make two paragraphs. The whole
; file after the header is the load image, padding included.
        section header start=0
        dw      'MZ'
        dw      SIZE % 512                      ; bytes in the last page
        dw      (SIZE + 511) / 512              ; pages in the file
        dw      1                               ; relocation entries
        dw      2                               ; header paragraphs
        dw      0                               ; paragraphs needed beyond the image
        dw      0FFFFh                          ; paragraphs wanted beyond the image
        dw      0                               ; SS, relative to the image
        dw      stack_top                       ; SP
        dw      0                               ; checksum (not checked)
        dw      start                           ; IP
        dw      0                               ; CS, relative to the image
        dw      1Ch                             ; where the relocation table starts
        dw      0                               ; overlay number
        dw      data_seg + 1, 0                 ; the relocation: the word after MOV AX
        section image follows=header vstart=0
%else
        org     100h
%endif

start:
%ifdef EXE
data_seg:
        mov     ax, 0                           ; the loader adds the image's segment
        mov     ds, ax                          ; DS: our data; ES is still the PSP
%else
        push    cs
        pop     es                              ; ES: the PSP, DS already is
%endif
        ; The command tail: its length at PSP:80h, the text from 81h. A /Q or /q anywhere means
        ; quiet.
        mov     di, 81h
        mov     cl, [es:80h]
        xor     ch, ch
.scan:  jcxz    show
        mov     al, [es:di]
        inc     di
        dec     cx
        cmp     al, '/'
        jne     .scan
        jcxz    show
        mov     al, [es:di]
        or      al, 20h                         ; lower case
        cmp     al, 'q'
        jne     .scan
        mov     dx, title                       ; quiet: the title on standard output
        mov     cx, title_len + 2
        call    write
        jmp     done

show:   mov     ax, 0600h                       ; scroll the whole screen clear
        mov     bh, 07h                         ; light grey on black
        xor     cx, cx                          ; from row 0, column 0
        mov     dx, 184Fh                       ; to row 24, column 79
        int     10h
        mov     ah, 02h                         ; cursor to row 1, column 2 of page 0
        xor     bh, bh
        mov     dx, 0102h
        int     10h
        mov     dx, title
        mov     cx, title_len
        call    write
        mov     ah, 02h                         ; cursor to row 3, column 2
        xor     bh, bh
        mov     dx, 0302h
        int     10h
        mov     dx, prompt
        mov     cx, prompt_len
        call    write
        xor     ah, ah                          ; wait for a key
        int     16h
        mov     ax, 0600h                       ; and leave a clear screen behind
        mov     bh, 07h
        xor     cx, cx
        mov     dx, 184Fh
        int     10h
        mov     ah, 02h
        xor     bh, bh
        xor     dx, dx
        int     10h
done:   mov     ax, 4C00h                       ; end, status 0
        int     21h

; Writes CX bytes at DS:DX to standard output (handle 1).
write:  mov     ah, 40h
        mov     bx, 1
        int     21h
        ret

title:  db      TITLE
title_len equ $ - title
        db      13, 10
prompt: db      "press a key"
prompt_len equ $ - prompt

%ifdef EXE
        align   2
        times   256 db 0                        ; the stack
stack_top:
        times   SIZE - 32 - ($ - $$) db 0
%else
        times   SIZE - ($ - $$) db 0
%endif
