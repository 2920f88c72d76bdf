# Writes the settings file of the install root: Root is the root itself, ending with "/".
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" root "${root}")
set(reg "${root}/ductora.reg")
string(REPLACE "\\" "\\\\" root_text "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" root_text "${root_text}")
string(REPLACE "\"" "\\\"" root_text "${root_text}")
# Written beside it and renamed over it, so a failed install leaves the old
# file whole, and with its final mode before it has its name.
file(WRITE "${reg}.new" "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Install]\n\"Root\"=\"${root_text}/\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Settings]\n\"StageSep\"=\"|\"\n\"Regex\"=dword:00000003\n\"MaxRecLength\"=dword:00010000\n\"Monitor\"=dword:00000001\n")
file(CHMOD "${reg}.new" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(RENAME "${reg}.new" "${reg}")
message(STATUS "Installing: ${reg}")
