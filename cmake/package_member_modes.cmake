# Read by cpack once it has made the package: cpack gives the three members
# of the .deb's ar archive (debian-binary, control.tar.gz, data.tar.gz) the
# modes the builder's umask leaves, so each is set to 0644 here, as
# dpkg-deb gives them, and any umask makes the same bytes. An ar member's
# header is 60 ASCII bytes: its mode, in octal, 8 bytes from byte 40, and
# its size 10 bytes from byte 48; a member is padded to an even size.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${deb}" deb_size)
  set(header_at 8)  # after "!<arch>\n"
  while(header_at LESS deb_size)
    file(READ "${deb}" header OFFSET ${header_at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: no ar member header at byte ${header_at}")
    endif()
    math(EXPR mode_at "${header_at} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$0\" bs=1 seek=\"$1\" conv=notrunc status=none" "${deb}" ${mode_at}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${deb}: the mode of the member at byte ${header_at} could not be set")
    endif()
    math(EXPR header_at "${header_at} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
