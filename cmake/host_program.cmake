# How the host programs (vorl, vorl-serve, commandtovorl, and the benchmark's
# replay host, which must start as they do) link the C++ runtime.
#
# With VORL_STATIC_CXX_RUNTIME (the default without sanitizers) they carry the
# parts of libstdc++ and libgcc they use: the dynamic linker then maps only
# libc, libm and the plug-in, and skips libstdc++.so's thousands of symbol
# relocations, which cost more than a one-shot command's own work (the
# figures are in bench/RESULTS.md). The program exports no libstdc++ symbol: a
# module it loads (vorl-cups.so, vorl-line-editor.so, vorl-terminfo.so) brings
# libstdc++.so with it, and the two share only plain objects (strings,
# vectors, objects with virtual functions) whose code is the same template
# code, and memory that both take from and give back to libc's malloc. No
# exception crosses between them: the toolkit reports failures through
# vorl::host::Error, never by throwing.
#
# Sanitized builds keep the shared runtime: AddressSanitizer must see every
# operator new and delete, and the tests link GoogleTest's shared library.
if(VORL_SANITIZE)
  set(vorl_static_runtime_default OFF)
else()
  set(vorl_static_runtime_default ON)
endif()
option(VORL_STATIC_CXX_RUNTIME "Link the host programs with the static libstdc++ and libgcc"
       ${vorl_static_runtime_default})
if(VORL_STATIC_CXX_RUNTIME AND VORL_SANITIZE)
  message(FATAL_ERROR "VORL_STATIC_CXX_RUNTIME cannot be used with VORL_SANITIZE")
endif()

# vorl_host_program(TARGET): TARGET is one of the host programs. With the
# static run-time the linker also drops the sections nothing reaches
# (--gc-sections; libstdc++.a puts every function in a section of its own):
# a run then faults in and maps fewer pages of the program, which measured a
# tenth of a one-shot command's time. What the programs export to their
# modules stays, as every exported symbol is kept.
function(vorl_host_program target)
  if(VORL_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--gc-sections)
  endif()
endfunction()
