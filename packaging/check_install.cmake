# Installs the build into a scratch prefix and runs the snapshot tool from
# there, through its link in bin: its real executable is in lib/lumivane, and
# it must find its images in share/lumivane. Checks the installed desktop
# entry, AppStream entry, icon, manual pages and documents.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DMETAINFO_NAME=... [-DEMULATOR=a|b] [-DDESKTOP_FILE_VALIDATE=...] -P check_install.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${SCRATCH}/prefix
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${errors}")
endif()

set(prefix ${SCRATCH}/prefix)
foreach(program IN ITEMS lumivane-lesson01 lumivane-snapshot)
  if(NOT IS_SYMLINK ${prefix}/bin/${program} OR NOT EXISTS ${prefix}/lib/lumivane/${program})
    message(FATAL_ERROR "bin/${program} is not a link to lib/lumivane/${program}")
  endif()
  file(READ_SYMLINK ${prefix}/bin/${program} target)
  if(IS_ABSOLUTE "${target}")
    message(FATAL_ERROR "bin/${program} links to an absolute path: ${target}")
  endif()
endforeach()
foreach(file IN ITEMS share/lumivane/particle.bmp share/lumivane/ground.tga share/lumivane/sky.tga
    share/applications/lumivane-lesson01.desktop share/metainfo/${METAINFO_NAME}
    share/icons/hicolor/64x64/apps/lumivane-lesson01.png
    share/man/man6/lumivane-lesson01.6.gz share/man/man1/lumivane-snapshot.1.gz
    share/doc/lumivane/copyright share/doc/lumivane/changelog.gz)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
# The images are data, the same on every architecture: none in lib.
file(GLOB misplaced ${prefix}/lib/lumivane/*.bmp ${prefix}/lib/lumivane/*.tga)
if(misplaced)
  message(FATAL_ERROR "images installed beside the executables: ${misplaced}")
endif()

# From another directory, so that nothing is found by accident in the
# working directory.
execute_process(COMMAND ${emulator} ${prefix}/bin/lumivane-snapshot --frames 2 --out ${SCRATCH}/frame.png
  WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${SCRATCH}/frame.png)
  message(FATAL_ERROR "the installed lumivane-snapshot failed (${status}): ${errors}")
endif()

if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${prefix}/share/applications/lumivane-lesson01.desktop
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT "${out}${errors}" STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}${errors}")
  endif()
endif()
file(REMOVE_RECURSE ${SCRATCH})
