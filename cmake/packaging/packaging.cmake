# Installation and packages. `cmake --install` puts the programs and their documents under a
# prefix; `cpack --preset NAME` makes the packages of a build in build/packages (PACKAGES_DIR):
#   Windows: a .zip holding the two programs, the README and the licence, side by side;
#   Linux:   a .tar.gz with bin/ and share/ (doc/, man/), and a .deb and an .rpm that install
#            into /usr.
# The documents come in components, since a Debian package carries the licence in Debian's
# own form (copyright) and needs a changelog, where the other packages carry LICENSE.

set(package_name console-demos)

# What every build's packages share: where cpack puts them; each generator picks its components
# and its layout, and all take their time from the source (package_components.cmake); the
# packages get their last touches, bills of materials and checksums (package_finish.cmake).
# PACKAGES_DIR holds what one cpack run made, and only that: the files that a release ships and
# SHA256SUMS. cpack itself works in the build folder (cpack/), where its working files and the
# description of the page that its External generator writes stay.
set(CPACK_PACKAGE_NAME ${package_name})
set(PACKAGES_DIR ${PROJECT_SOURCE_DIR}/build/packages CACHE PATH
  "Where cpack puts the packages, their bills of materials and SHA256SUMS")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
set(CPACK_CONSOLE_DEMOS_PACKAGES_DIR ${PACKAGES_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_components.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_finish.cmake)
set(CPACK_CONSOLE_DEMOS_SOURCE_DIR ${PROJECT_SOURCE_DIR})

# The WebAssembly build's one package is the browser page, console-demos-VERSION-web.html, which
# web/ makes: CPack's External generator runs package_web.cmake, and the post-build script puts
# the page into the packages folder and lists it in SHA256SUMS.
if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  set(CPACK_PACKAGE_FILE_NAME ${package_name}-${PROJECT_VERSION}-web)
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/package_web.cmake)
  set(CPACK_CONSOLE_DEMOS_WEB_PAGE ${WEB_PAGE})
  set(CPACK_CONSOLE_DEMOS_WEB_BUNDLED ${WEB_BUNDLED})
  set(PACKAGE_FILES ${CPACK_PACKAGE_FILE_NAME}.html)
  include(CPack)
  return()
endif()
if(WIN32)
  set(program_dir .)
  set(doc_dir .)
else()
  include(GNUInstallDirs)
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_name})
endif()

install(TARGETS picture_demo fraction_demo RUNTIME DESTINATION ${program_dir} COMPONENT programs)
install(FILES README.md DESTINATION ${doc_dir} COMPONENT readme)
install(FILES LICENSE DESTINATION ${doc_dir} COMPONENT license)

# The notices of the libraries inside the programs (cmake/third_party.cmake) go beside LICENSE.
if(TARGET third_party_notices)
  install(FILES ${third_party}/THIRD-PARTY-NOTICES DESTINATION ${doc_dir} COMPONENT license)
endif()
# The release's source: the commit, as git archives it, made beside the native Linux packages.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_CONSOLE_DEMOS_SOURCE_ARCHIVE ${package_name}-${PROJECT_VERSION})
endif()

# Compresses `input` into `output` as part of the build, as Debian wants documents and man
# reads them: at most, and without the file's name or time (gzip -n), so the result depends only
# on the contents.
function(add_gzipped_file target input output)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9 --no-name --stdout ${input} > ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${input}")
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# Manual pages (section 1) on Linux. MANUAL_PAGES names them, uncompressed, for their test.
if(NOT WIN32)
  set(MANUAL_PAGES)
  foreach(program picture_demo fraction_demo)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1.in ${page} @ONLY)
    add_gzipped_file(${program}_manual_page ${page} ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
    list(APPEND MANUAL_PAGES ${page})
  endforeach()
endif()

# The platform as package names spell it: for Linux, Debian's name of the architecture in the
# .deb, and in the archives the kernel's name (uname -m) where Debian's differs only in spelling.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(platform windows-x64)
elseif(WIN32)
  set(platform windows-x86)
else()
  # RPM's names: i686 and armv7hl are the oldest processors the programs are built for.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(deb_architecture amd64)
    set(archive_architecture x86_64)
    set(rpm_architecture x86_64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    set(deb_architecture i386)
    set(rpm_architecture i686)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(deb_architecture arm64)
    set(rpm_architecture aarch64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(deb_architecture armhf)
    set(rpm_architecture armv7hl)
  else()
    message(FATAL_ERROR "No package architecture for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  if(NOT DEFINED archive_architecture)
    set(archive_architecture ${deb_architecture})
  endif()
  set(platform linux-${archive_architecture})
endif()

set(CPACK_PACKAGE_VENDOR "The console demos authors")
set(CPACK_PACKAGE_CONTACT "console demos <maintainers@console-demos.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two small interactive console programs")
set(CPACK_PACKAGE_DESCRIPTION "\
picture_demo holds a 720 x 240 picture of RGB pixels in memory, writes the
size of one pixel and of the whole picture, paints two squares into it and
waits for one key. fraction_demo keeps the fraction 1/6, reads a second
fraction and writes their unreduced sum and product.")
set(CPACK_PACKAGE_FILE_NAME ${package_name}-${PROJECT_VERSION}-${platform})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
if(WIN32)
  set(CPACK_COMPONENTS_ALL programs readme license)
else()
  set(CPACK_COMPONENTS_ALL programs readme license manual)
endif()
# The staged files get fixed permissions and times (package_staged.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_staged.cmake)

# Every tool that a package of this build needs. A build that lacks one still configures, builds
# and tests, quietly, since it may never make a package; cpack then makes nothing and says in one
# line what to install, since a packages run that quietly made fewer packages, or packages that
# depend on the umask, would pass for a release (package_components.cmake checks, before each
# package). Each entry is PATH|NAME|DEBIAN PACKAGE; a path found once and gone since counts as
# missing too.
set(CPACK_CONSOLE_DEMOS_PACKAGE_TOOLS)
function(package_tool variable name debian_package)
  find_program(${variable} ${name})
  set(${variable} ${${variable}} PARENT_SCOPE)
  list(APPEND CPACK_CONSOLE_DEMOS_PACKAGE_TOOLS "${${variable}}|${name}|${debian_package}")
  set(CPACK_CONSOLE_DEMOS_PACKAGE_TOOLS ${CPACK_CONSOLE_DEMOS_PACKAGE_TOOLS} PARENT_SCOPE)
endfunction()
if(NOT WIN32)
  package_tool(STRIP_NONDETERMINISM strip-nondeterminism strip-nondeterminism)
  set(CPACK_CONSOLE_DEMOS_STRIP_NONDETERMINISM ${STRIP_NONDETERMINISM})
endif()
if(NOT MSVC)
  # The notices, copyright file and bills of materials name each library's Debian package.
  package_tool(DPKG_QUERY dpkg-query dpkg)
endif()

# The files that `cpack --preset NAME` writes for this build, for the package tests.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(PACKAGE_FILES ${CPACK_PACKAGE_FILE_NAME}.zip)
else()
  set(CPACK_GENERATOR TGZ)
  set(PACKAGE_FILES ${CPACK_PACKAGE_FILE_NAME}.tar.gz)

  # The Debian package: Debian's copyright file (written with the notices above) and a
  # compressed changelog, both of which lintian requires. The programs are static, so the package depends
  # on nothing and installs on any Debian or Ubuntu release of its architecture; its lintian
  # override says so.
  package_tool(DPKG_DEB dpkg-deb dpkg)
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^${package_name} \\(${PROJECT_VERSION}\\)")
    message(FATAL_ERROR "packaging/changelog has no entry for version ${PROJECT_VERSION}")
  endif()
  add_gzipped_file(debian_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog
    ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${third_party}/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)
  if(static_link STREQUAL "-static-pie")
    set(static_tag shared-library-lacks-prerequisites)
  else()
    set(static_tag statically-linked-binary)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/lintian-overrides.in
    debian/lintian-overrides @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package_name}
    COMPONENT debian EXCLUDE_FROM_ALL)

  list(APPEND CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  list(APPEND PACKAGE_FILES ${package_name}_${PROJECT_VERSION}_${deb_architecture}.deb)

  # The RPM package, for Fedora, RHEL, openSUSE and their relatives: the files of the archive
  # under /usr, the README and licence marked as documentation and licence, and the changelog
  # of the Debian package in RPM's form. It requires nothing: the automatic dependency scan
  # stays on, so that a needed library would show, but the dynamic loader's hash style that it
  # finds in a static-pie program is left out, since such a program relocates itself. Built
  # reproducibly: no build host, the build time and every file time from SOURCE_DATE_EPOCH, no
  # build-id links.
  package_tool(RPMBUILD rpmbuild rpm)
  include(${CMAKE_CURRENT_LIST_DIR}/rpm_changelog.cmake)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  rpm_changelog(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/rpm/changelog
    ${CPACK_RPM_PACKAGE_RELEASE})

  list(APPEND CPACK_GENERATOR RPM)
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${rpm_architecture})
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Amusements/Games")
  set(CPACK_RPM_PACKAGE_SUMMARY "Two small interactive console programs")
  set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  set(CPACK_PACKAGE_RELOCATABLE OFF) # installs into /usr only, where its manual pages are found
  set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm/changelog)
  set(CPACK_RPM_USER_FILELIST "%doc /usr/${doc_dir}/README.md"
    "%license /usr/${doc_dir}/LICENSE" "%license /usr/${doc_dir}/THIRD-PARTY-NOTICES")
  # The folders of the system are the system's; the package owns only its own.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/${CMAKE_INSTALL_MANDIR} /usr/${CMAKE_INSTALL_MANDIR}/man1)
  # xz, which every RPM-based system of the last ten years reads, RHEL 7 and SLES 12 among them.
  set(CPACK_RPM_COMPRESSION_TYPE xz)
  string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
    "%define _buildhost reproducible"
    "%define use_source_date_epoch_as_buildtime 1"
    "%define clamp_mtime_to_source_date_epoch 1"
    "%define _build_id_links none"
    "%define packager ${CPACK_PACKAGE_CONTACT}"
    "%global __requires_exclude ^rtld[(]GNU_HASH[)]$")
  list(APPEND PACKAGE_FILES
    ${package_name}-${PROJECT_VERSION}-${CPACK_RPM_PACKAGE_RELEASE}.${rpm_architecture}.rpm)
endif()

include(CPack)
