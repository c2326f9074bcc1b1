# The menu shell's terminal tests, sourced after tmux_lib.sh (tovanel_drive alone needs nothing).

# tovanel_drive DRIVE USER HELPFILE APPS MENUS: the menu shell's files on a drive folder, in
# DRIVE/TV: the configuration (programs and lists in C:\TV\, colour scheme 1) for the user, the
# application list and the menu file with the records given (printf formats, each record ending
# in \r\n), and the help file.
tovanel_drive() {
    mkdir -p "$1/TV"
    printf 'FC_ETC = "C:\\TV\\"\r\nFC_BIN = "C:\\TV\\"\r\nFC_USER = "%s"\r\nFC_COLOR = 1\r\n' "$2" \
        >"$1/TV/tvfc.cfg"
    printf "Ferncast DOS Tovanel Application File, Version 1\r\n$4" >"$1/TV/tvfcexec.lst"
    printf "Ferncast DOS Tovanel Menu File, Version 1\r\n$5" >"$1/TV/tvfcmenu.lst"
    cp "$3" "$1/TV/Tvfchelp.msg"
}

# leave_tovanel: Escape at the menus, the question answered with y; Tovanel must end with status 0
# and give the terminal back.
leave_tovanel() {
    send Escape
    wait_for_text "Leave Tovanel? (Y/N)" 5 || fail "no question before leaving"
    send y
    ended_ok "Tovanel did not end with status 0"
}
