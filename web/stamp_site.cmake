# SPDX-License-Identifier: GPL-2.0-or-later
# Puts the page's own files beside a built program in its site folder, stamped with the
# build's version: the page asks for every file with it (web/host.js), and the service worker
# keeps the files under it (web/sw.js). Run after each link of the program (web_build.cmake):
#
#     cmake -D SITE=<site dir> -D PAGE_SOURCE=<web dir> -D PROGRAM=<program name>
#           -D VERSION_PREFIX=<project version> [-D VERSION=<version>] -P stamp_site.cmake
#
# The version is the project's version and a digest of the program's files and the page's
# sources, so any change to what a player would run makes a new one, and a rebuild of the same
# files keeps it: browsers then fetch nothing again. VERSION sets it instead.
cmake_minimum_required(VERSION 3.25)

foreach(required IN ITEMS SITE PAGE_SOURCE PROGRAM VERSION_PREFIX)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "stamp_site.cmake needs -D ${required}=...")
    endif()
endforeach()

set(program_files ${PROGRAM}.js ${PROGRAM}.wasm ${PROGRAM}.worker.js)
set(plain_files page.js page_input.js page.css host.js)
set(stamped_files index.html sw.js manifest.webmanifest)
set(icon_files icon.svg icon-192.png)

if(NOT VERSION)
    set(digests)
    foreach(file IN LISTS program_files icon_files)
        file(SHA256 ${SITE}/${file} digest)
        list(APPEND digests ${digest})
    endforeach()
    foreach(file IN LISTS plain_files stamped_files)
        file(SHA256 ${PAGE_SOURCE}/${file} digest)
        list(APPEND digests ${digest})
    endforeach()
    string(SHA256 digest "${digests}")
    string(SUBSTRING ${digest} 0 12 digest)
    set(VERSION ${VERSION_PREFIX}-${digest})
endif()

# What the service worker keeps: every file of the site but itself.
set(kept)
foreach(file IN LISTS stamped_files plain_files program_files icon_files)
    if(NOT file STREQUAL "sw.js")
        list(APPEND kept "\"${file}\"")
    endif()
endforeach()
list(JOIN kept ", " GRAVEL_WEB_FILES)
set(GRAVEL_WEB_VERSION ${VERSION})
set(GRAVEL_PROGRAM ${PROGRAM})

foreach(file IN LISTS plain_files)
    configure_file(${PAGE_SOURCE}/${file} ${SITE}/${file} COPYONLY)
endforeach()
foreach(file IN LISTS stamped_files)
    configure_file(${PAGE_SOURCE}/${file} ${SITE}/${file} @ONLY)
endforeach()
message(STATUS "Site ${SITE}: version ${VERSION}")
