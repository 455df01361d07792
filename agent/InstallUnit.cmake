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
# A file of this run's own beside the output: several installs from one
# build at once (to other prefixes) must not write over each other's unit.
string(RANDOM LENGTH 12 Run)
set(Configured "${ZENTROVIA_UNIT_OUTPUT}.${Run}")
configure_file("${ZENTROVIA_UNIT_TEMPLATE}" "${Configured}" @ONLY)
get_filename_component(UnitName "${ZENTROVIA_UNIT_OUTPUT}" NAME)
file(INSTALL DESTINATION "${ZENTROVIA_UNIT_DIR}" TYPE FILE
     RENAME "${UnitName}" FILES "${Configured}")
file(REMOVE "${Configured}")
