# Run by cpack's External generator for the WebAssembly build: the package is the page itself.
get_filename_component(page ${CPACK_CONSOLE_DEMOS_WEB_PAGE} NAME)
file(COPY_FILE ${CPACK_CONSOLE_DEMOS_WEB_PAGE} ${CPACK_TEMPORARY_DIRECTORY}/${page})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${CPACK_TEMPORARY_DIRECTORY}/${page})
