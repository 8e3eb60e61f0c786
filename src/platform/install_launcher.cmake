# Run by `cmake --install`: writes the launcher with the Exec line of the prefix being installed
# to, which only the install knows (`--prefix` may differ from the configured one), and installs it.
set(program "${CMAKE_INSTALL_PREFIX}/${QUORVANE_BINDIR}/quorvane")
if(NOT IS_ABSOLUTE "${program}")
  get_filename_component(program "${program}" ABSOLUTE)
endif()
# One quoted Exec argument, escaped for the quotes and then for a string value.
string(REPLACE "\\" "\\\\\\\\" exec "${program}")
string(REPLACE "\"" "\\\\\"" exec "${exec}")
string(REPLACE "`" "\\\\`" exec "${exec}")
string(REPLACE "$" "\\\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(QUORVANE_EXEC "\"${exec}\"")
# A folder of its own for each prefix, so that installs into two prefixes at once keep their lines.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(launcher "${QUORVANE_LAUNCHER_FOLDER}/${destination}/${QUORVANE_LAUNCHER_NAME}")
configure_file("${QUORVANE_LAUNCHER_TEMPLATE}" "${launcher}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUORVANE_DATADIR}/applications" TYPE FILE
     FILES "${launcher}")
