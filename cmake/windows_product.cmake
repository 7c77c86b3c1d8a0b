# How rxflash.exe is built for Windows: one file that a user copies alone
# onto a machine, importing only system libraries, and small.
enable_language(RC)

set(RXFLASH_WINDOWS_COMPILE_OPTIONS
    # No unwind tables: the product throws nothing (rxflash_product_options
    # has -fno-exceptions and -fno-rtti for every build).
    -fno-asynchronous-unwind-tables
    # One section per function, so the linker drops what is unused. (Not
    # -fdata-sections: MinGW then stores zero-filled objects in the file.)
    -ffunction-sections
    # The C runtime's own printf family (msvcrt.dll, through MinGW's
    # C99-conforming snprintf wrapper), not MinGW's replacement with its
    # floating-point formatting, 24 KB of the executable: the product
    # prints integers and texts alone, which both format alike. The C++
    # library's configuration header asks for the replacement whatever the
    # command line says, so <stdio.h> is read first, with the choice made
    # here; the compiler then checks every format against msvcrt's.
    -D__USE_MINGW_ANSI_STDIO=0 -include stdio.h)
foreach(target rxflash_core rxflash)
  target_compile_options(${target} PRIVATE ${RXFLASH_WINDOWS_COMPILE_OPTIONS})
endforeach()

# The compiler's runtime linked in, so only Windows' own DLLs are imported
# (the product needs nothing of the C++ library's, only libgcc's helpers
# such as 64-bit division); a console program; unused sections dropped;
# symbols stripped.
# No time stamp in the PE header (nor, following from it, a checksum that
# changes from build to build): the same source gives the same bytes, so
# anyone can rebuild the executable and compare it with a copy.
target_link_options(rxflash PRIVATE -static -static-libgcc -static-libstdc++ -mconsole -Wl,--gc-sections -s
                    -Wl,--no-insert-timestamp)
