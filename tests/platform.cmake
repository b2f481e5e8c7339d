# The operating system's services (demo_system): whole-file reads and their size re-check, child
# processes and how they ended, interruptions, the program's own path, huge-page mappings.
# Its children are shell commands, its streams FIFOs.
if(NOT WIN32)
  demo_add_test(platform_system_test SOURCES platform/platform_system_test.cpp LIBS demo_system LABELS platform)
endif()
