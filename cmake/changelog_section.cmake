# veyra_require_changelog_section(CHANGELOG VERSION): stops with an error unless the changelog
# has a section for the version, headed "## [VERSION]" or "## [VERSION] - YYYY-MM-DD" in the
# form of Keep a Changelog. A release says what changed.
function(veyra_require_changelog_section changelog version)
    if(NOT EXISTS "${changelog}")
        message(FATAL_ERROR "${changelog} is missing: a release ships its changelog")
    endif()
    string(REPLACE "." "\\." escaped "${version}")
    file(STRINGS "${changelog}" headings REGEX "^## \\[${escaped}\\]( - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])?$")
    if(NOT headings)
        message(FATAL_ERROR "${changelog} has no section for version ${version} "
                            "(a line \"## [${version}] - YYYY-MM-DD\"): say what changed before releasing it")
    endif()
endfunction()
