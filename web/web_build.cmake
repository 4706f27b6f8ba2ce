# SPDX-License-Identifier: GPL-2.0-or-later
# The browser build, included by the top-level CMakeLists.txt under emcmake. Everything runs
# as on the desktop, threads included: the runtime's threads are the page's workers on
# shared memory, which a browser grants only to a cross-origin isolated page (see
# tools/serve_web.py). main runs on a worker of its own (PROXY_TO_PTHREAD), so the page's
# thread stays free to draw, take keys and show the boxes.
add_compile_options(-pthread)
add_link_options(-pthread -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1 -sINITIAL_MEMORY=64MB
    -sPTHREAD_POOL_SIZE=4)

# Programs built here run under Node for the tests. emcmake's own choice of emulator passes an
# option that Node 20 refuses, and Node 20's fetch gets in the way of loading the module.
find_program(GRAVEL_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GRAVEL_NODE} --no-experimental-fetch)

add_subdirectory(runtime)
add_subdirectory(game)

# The version the page's files are stamped with; empty: made from the files themselves
# (web/stamp_site.cmake).
set(GRAVEL_WEB_VERSION "" CACHE STRING "Version of the web page's files, empty for a digest of them")

# What the page calls (runtime/display/browser_presenter.h).
set(GRAVEL_PAGE_EXPORTS _main _browser_draw_frame _browser_redraw_all _browser_key_code
    _browser_key_event _browser_lock_keys _browser_answer_box _browser_say_time _browser_frame_word)
list(JOIN GRAVEL_PAGE_EXPORTS "," GRAVEL_PAGE_EXPORT_LIST)

# The program's icon for the page, drawn by the packaging's make_icon run under Node, with
# Node's own file system for the files it writes.
add_executable(web_make_icon ${PROJECT_SOURCE_DIR}/packaging/make_icon.cpp)
target_link_libraries(web_make_icon PRIVATE program_icon project_warnings)
target_link_options(web_make_icon PRIVATE -sENVIRONMENT=node,worker -sNODERAWFS=1)

# gravel_page_program(<target> <site dir>): makes target's script, worker script and module
# the program of a page in site dir, beside the page's own files, its icons and its service
# worker, all stamped with the build's version after each link (web/stamp_site.cmake). Any
# static web server can serve the folder.
function(gravel_page_program target site_dir)
    target_link_options(${target} PRIVATE -sENVIRONMENT=web,worker
        -sEXPORTED_FUNCTIONS=${GRAVEL_PAGE_EXPORT_LIST} -sEXPORTED_RUNTIME_METHODS=ccall)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME grease-on-the-gravel SUFFIX .js
        RUNTIME_OUTPUT_DIRECTORY ${site_dir})
    set(icons)
    foreach(icon IN ITEMS icon.svg icon-192.png)
        string(REGEX MATCH "[0-9]+" size "${icon}")
        if(NOT size)
            set(size 16)
        endif()
        add_custom_command(OUTPUT ${site_dir}/${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${site_dir}
            COMMAND ${GRAVEL_NODE} --no-experimental-fetch $<TARGET_FILE:web_make_icon> ${size}
                ${site_dir}/${icon}
            DEPENDS web_make_icon
            VERBATIM)
        list(APPEND icons ${site_dir}/${icon})
    endforeach()
    add_custom_target(${target}_icons DEPENDS ${icons})
    add_dependencies(${target} ${target}_icons)
    # A changed page file relinks the program, whose link stamps the site anew.
    set(page_sources)
    foreach(page_file IN ITEMS index.html page.js page_input.js page.css host.js sw.js manifest.webmanifest
            stamp_site.cmake)
        list(APPEND page_sources ${PROJECT_SOURCE_DIR}/web/${page_file})
    endforeach()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${page_sources})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -D SITE=${site_dir} -D PAGE_SOURCE=${PROJECT_SOURCE_DIR}/web
            -D PROGRAM=grease-on-the-gravel -D VERSION_PREFIX=${PROJECT_VERSION}
            -D VERSION=${GRAVEL_WEB_VERSION} -P ${PROJECT_SOURCE_DIR}/web/stamp_site.cmake
        VERBATIM)
endfunction()

add_executable(grease-on-the-gravel game/main_browser.cpp)
target_link_libraries(grease-on-the-gravel PRIVATE game runtime_browser project_warnings)
gravel_page_program(grease-on-the-gravel ${PROJECT_BINARY_DIR}/site)

include(CTest)
if(BUILD_TESTING)
    add_subdirectory(tests/web)
endif()
