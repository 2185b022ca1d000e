# SPDX-License-Identifier: GPL-3.0-or-later
# Precompiled headers: the standard, Qt and GoogleTest headers that most of our
# files include, parsed once per layer instead of once per file. Most of a
# file's compile time is spent in these headers, and the project is built twice
# in CI (plain and under the sanitizers).
#
# One target of each layer makes the precompiled header; the others of that
# layer reuse it, which works because every target is built with the same
# flags. A layer holds only headers of the Qt modules all its targets link, so
# that a store file still cannot use Qt Gui unnoticed. Every file still
# includes what it uses: the build with -DTERVALO_PRECOMPILED_HEADERS=OFF
# checks that.

set(tervalo_pch_core
    <algorithm> <functional> <map> <memory> <optional> <string> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QRegularExpression>
    <QString> <QStringList> <QVariant>)
set(tervalo_pch_sql <QSqlDatabase> <QSqlError> <QSqlQuery>)
set(tervalo_pch_gui <QGuiApplication> <QImage> <QPainter>)
set(tervalo_pch_widgets
    <QApplication> <QComboBox> <QDialog> <QLabel> <QLineEdit> <QPushButton> <QTableView> <QToolBar>
    <QVBoxLayout> <QWidget>)
# <QTest> stays out: what it declares depends on which Qt modules a test links.
set(tervalo_pch_test <gtest/gtest.h> <QTemporaryDir>)

# tervalo_precompile_headers(<target> LAYERS <layer>...): <target> makes the
# precompiled header of the given layers (core, sql, gui, widgets, test).
function(tervalo_precompile_headers target)
    if(NOT TERVALO_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LAYERS")
    set(headers)
    foreach(layer IN LISTS arg_LAYERS)
        list(APPEND headers ${tervalo_pch_${layer}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# tervalo_reuse_precompiled_headers(<target> <from>): <target> uses the
# precompiled header that <from> makes.
function(tervalo_reuse_precompiled_headers target from)
    if(TERVALO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
