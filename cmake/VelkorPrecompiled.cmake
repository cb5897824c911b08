# The Qt headers that most of the station's units include, compiled once per target
# instead of once per unit. Only headers of Qt go here: a header of our own would
# make every unit rebuild when it changes. Each list stays within its library's
# modules, so the base library's precompiled header holds no widget.
set(VELKOR_PCH_BASE
  <QByteArray> <QDateTime> <QDebug> <QDomDocument> <QFile> <QHash> <QList>
  <QObject> <QPointer> <QSqlDatabase> <QSqlError> <QSqlQuery> <QString>
  <QStringList> <QTimer> <QVariant> <QVector>)
set(VELKOR_PCH_GUI ${VELKOR_PCH_BASE}
  <QAction> <QApplication> <QColor> <QComboBox> <QDialog> <QHBoxLayout>
  <QHeaderView> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QToolButton>
  <QVBoxLayout> <QWidget>)
# The tests' libraries add what nearly every test includes.
set(VELKOR_PCH_TEST <QtTest> <QSignalSpy> <QTemporaryDir>)

# The compiler cache serves a unit compiled against a precompiled header only when
# it can hash the unit's preprocessed text, which GCC writes with -fpch-preprocess,
# and the header itself, which Clang stamps with the time unless told not to.
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>
                    "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")

# velkor_precompile(<target> BASE|GUI [TEST]): <target> compiles its units
# against the precompiled headers of that list.
function(velkor_precompile target kind)
  set(headers ${VELKOR_PCH_${kind}})
  if(ARGN STREQUAL "TEST")
    list(APPEND headers ${VELKOR_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
