# Run by "cmake --install": writes the systemd unit for the prefix of this
# run (CMAKE_INSTALL_PREFIX is the one given to --install here, not the
# configured one) and installs it; file(INSTALL) puts it below DESTDIR when
# that is set.
# Expects ZENTROVIA_UNIT_TEMPLATE and ZENTROVIA_UNIT_OUTPUT, and the folders
# ZENTROVIA_UNIT_BINDIR, ZENTROVIA_UNIT_DATADIR and ZENTROVIA_UNIT_DIR, each
# absolute or relative to the prefix.
foreach(Dir ZENTROVIA_UNIT_BINDIR ZENTROVIA_UNIT_DATADIR ZENTROVIA_UNIT_DIR)
  if(NOT IS_ABSOLUTE "${${Dir}}")
    set(${Dir} "${CMAKE_INSTALL_PREFIX}/${${Dir}}")
  endif()
endforeach()
configure_file("${ZENTROVIA_UNIT_TEMPLATE}" "${ZENTROVIA_UNIT_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${ZENTROVIA_UNIT_DIR}" TYPE FILE
     FILES "${ZENTROVIA_UNIT_OUTPUT}")
