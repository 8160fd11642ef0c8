/*
 * Defines the shared QPointers, which read null once their widget is destroyed.
 */
#include "mainwindow/forms/ModelessWindows.h"

QPointer<QWidget> ActiveProtoForm;
QPointer<QWidget> ActiveTerminalForm;
QPointer<QWidget> duvo::MainWindowWidget;
