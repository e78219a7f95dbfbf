# Velmora.exe: a 64-bit Unicode GUI program that needs only the DLLs of Windows itself.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

add_compile_definitions(UNICODE _UNICODE WINVER=0x0601 _WIN32_WINNT=0x0601)
add_link_options(-municode -static -static-libgcc -static-libstdc++)
# Reproducible: no time stamp in the image and no build folder in it, so that two builds of one
# commit in two folders give the same bytes.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

add_subdirectory(mfc)

add_executable(Velmora WIN32 ${VELMORA_SYSTEM_SOURCES} res/Velmora.rc)
target_include_directories(Velmora PRIVATE ${VELMORA_SYSTEM_INCLUDE_DIRS})
target_link_libraries(Velmora PRIVATE velmora_mfc_winmain velmora_mfc setupapi cfgmgr32 comctl32 user32 gdi32)
target_link_options(Velmora PRIVATE -mwindows)
set_target_properties(Velmora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The resource script reads the icon and the manifest beside it.
set_source_files_properties(res/Velmora.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/res/Velmora.ico;${CMAKE_SOURCE_DIR}/res/Velmora.manifest;${CMAKE_SOURCE_DIR}/res/resource.h")

add_subdirectory(tools/wine)
add_subdirectory(tests/wine)
add_subdirectory(tests/conformance)
