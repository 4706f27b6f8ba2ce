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

# What the page calls (runtime/display/browser_presenter.h).
set(GRAVEL_PAGE_EXPORTS _main _browser_draw_frame _browser_redraw_all _browser_key_code
    _browser_key_event _browser_lock_keys _browser_answer_box _browser_say_time)
list(JOIN GRAVEL_PAGE_EXPORTS "," GRAVEL_PAGE_EXPORT_LIST)

# gravel_page_program(<target> <site dir>): makes target's script, worker script and module
# the program of a page in site dir, beside the page's own files. Any static web server that
# sends the isolation headers can serve the folder.
function(gravel_page_program target site_dir)
    target_link_options(${target} PRIVATE -sENVIRONMENT=web,worker
        -sEXPORTED_FUNCTIONS=${GRAVEL_PAGE_EXPORT_LIST} -sEXPORTED_RUNTIME_METHODS=ccall)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME grease-on-the-gravel SUFFIX .js
        RUNTIME_OUTPUT_DIRECTORY ${site_dir})
    foreach(page_file IN ITEMS index.html page.js page_input.js page.css)
        configure_file(${PROJECT_SOURCE_DIR}/web/${page_file} ${site_dir}/${page_file} COPYONLY)
    endforeach()
endfunction()

add_executable(grease-on-the-gravel game/main_browser.cpp)
target_link_libraries(grease-on-the-gravel PRIVATE game runtime_browser project_warnings)
gravel_page_program(grease-on-the-gravel ${PROJECT_BINARY_DIR}/site)

include(CTest)
if(BUILD_TESTING)
    add_subdirectory(tests/web)
endif()
