/*
 * Lets the window convert pictures between OpenCV and Qt by forwarding.
 */
#include "MainWindow.h"

#include "ImageConversion.h"

QImage MainWindow::matToImage(cv::Mat mat) { return mainwindow::matToImage(mat); }

cv::Mat MainWindow::imageToMat(QImage image) { return mainwindow::imageToMat(image); }
