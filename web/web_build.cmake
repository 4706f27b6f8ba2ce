# The browser build, included by the top-level CMakeLists.txt under emcmake. Everything runs
# as on the desktop, threads included: the runtime's threads are the page's workers on
# shared memory, which a browser grants only to a cross-origin isolated page (see
# tools/serve_web.py). main runs on a worker of its own (PROXY_TO_PTHREAD), so the page's
# thread stays free to draw, take keys and show the boxes.
add_compile_options(-pthread)
add_link_options(-pthread -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1 -sINITIAL_MEMORY=64MB
    -sPTHREAD_POOL_SIZE=4)

add_subdirectory(runtime)
add_subdirectory(game)

# The folder a static web server serves: the page, its script and style, and the emitted
# script, worker script and WebAssembly module.
set(GRAVEL_SITE_DIR ${PROJECT_BINARY_DIR}/site)
add_executable(grease-on-the-gravel game/main_browser.cpp)
target_link_libraries(grease-on-the-gravel PRIVATE game runtime_browser project_warnings)
# What the page calls (runtime/display/browser_presenter.h).
set(GRAVEL_PAGE_EXPORTS _main _browser_draw_frame _browser_redraw_all _browser_key_code
    _browser_key_event _browser_lock_keys _browser_answer_box)
list(JOIN GRAVEL_PAGE_EXPORTS "," page_exports)
target_link_options(grease-on-the-gravel PRIVATE -sENVIRONMENT=web,worker
    -sEXPORTED_FUNCTIONS=${page_exports} -sEXPORTED_RUNTIME_METHODS=ccall)
set_target_properties(grease-on-the-gravel PROPERTIES SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${GRAVEL_SITE_DIR})
foreach(page_file IN ITEMS index.html page.js page.css)
    configure_file(${PROJECT_SOURCE_DIR}/web/${page_file} ${GRAVEL_SITE_DIR}/${page_file} COPYONLY)
endforeach()

include(CTest)
if(BUILD_TESTING)
    add_subdirectory(tests/web)
endif()
