if(QUORVANE_SANITIZE)
    add_compile_options(-fsanitize=${QUORVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${QUORVANE_SANITIZE})
endif()
if(QUORVANE_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Boost.Asio orders its handler hand-over with fences besides its locks;
    # GCC warns that the sanitizer does not model fences. The services' tests
    # show whether that costs a false report.
    add_compile_options(-Wno-tsan)
endif()
