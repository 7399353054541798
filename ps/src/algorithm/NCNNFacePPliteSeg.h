#pragma once
// Face parser: labels every pixel of a face with an id of the 33-name face-part list.
// NCNNFacePPliteSeg is the 32-class network form; NCNNFace12PPliteSeg the 12-class one, whose
// classes are written as ids of the same list.
#include <string>

#include "BasicNCNNHandler.h"
#include "FaceRecords.h"

namespace nncv {

class NCNNFacePPliteSeg : public BasicNCNNHandler {
 public:
  static constexpr int kPartCount = 33;
  struct Crop {
    cv::Mat view;  // shares the picture's pixels
    FaceBox box;   // X1, Y1, X2, Y2 of the crop
  };
  struct Letterboxed {
    cv::Mat padded;  // inputHeight x inputWidth
    float padW = 0.f;
    float padH = 0.f;
  };

  NCNNFacePPliteSeg(const std::string& paramPath, const std::string& binPath, bool useFp16Storage,
                    int numThreads, int inputHeight, int inputWidth);
  ~NCNNFacePPliteSeg() override;

  void toInputMat(const cv::Mat& padded, ncnn::Mat& in) override;
  void loadNet() override;
  using BasicNCNNHandler::warmUp;
  void warmUp(int runs);

  virtual void labelsFromScores(const cv::Mat& image, const ncnn::Mat& scores,
                                ParsingResult& result);
  virtual void parseImage(const cv::Mat& image, ParsingResult& result);

  // Whether a parse also paints its colour map (on by default). A caller that reads only the
  // labels saves a picture-sized map and its painting.
  void setColourMaps(bool on) { colourMaps = on; }

  // Parses the head region around the face's landmark points; needs at least one point.
  void parseFace(const cv::Mat& image, ParsingResult& result, const FaceRecord& face);

  // Steps of the parse, public for tests.
  void parseRegion(const cv::Mat& image, ParsingResult& result, const FaceBox& box);
  static Crop cropHead(const cv::Mat& image, const FaceBox& box);
  Letterboxed letterbox(const cv::Mat& image) const;
  void undoLetterbox(const cv::Mat& image, float padW, float padH, ParsingResult& result) const;
  // Palette colour map of a label map.
  static cv::Mat colourise(const cv::Mat& labelMap);
  static const std::string& partName(int id);
  static int partId(const std::string& name);

 protected:
  // Class index of the largest score at each input pixel; ties go to the lower class.
  cv::Mat argmaxClasses(const ncnn::Mat& scores) const;
  // The same for the rows [y0, y0 + band.h) of the scores, into those rows of classes.
  void argmaxRows(const ncnn::Mat& band, int y0, cv::Mat& classes) const;
  // The label map and class names of the classes: each class k written as the id classIds[k].
  void labelsFromClasses(const cv::Mat& classes, ParsingResult& result) const;
  virtual const char* outputName() const { return "519"; }

  int inputHeight;
  int inputWidth;
  bool colourMaps = true;
  // The network's classes, and the part id each is written as (0 for class 0).
  int scoreClasses = 32;
  unsigned char classIds[256] = {};
  const float meanValues[3] = {123.675f, 116.28f, 103.53f};
  const float normValues[3] = {0.017124753f, 0.017507002f, 0.017429194f};
};

class NCNNFace12PPliteSeg : public NCNNFacePPliteSeg {
 public:
  static constexpr int kClassCount = 12;

  NCNNFace12PPliteSeg(const std::string& paramPath, const std::string& binPath, bool useFp16Storage,
                      int numThreads, int inputHeight, int inputWidth);
  ~NCNNFace12PPliteSeg() override;

  void labelsFromScores(const cv::Mat& image, const ncnn::Mat& scores,
                        ParsingResult& result) override;
  void parseImage(const cv::Mat& image, ParsingResult& result) override;

 protected:
  const char* outputName() const override { return "741"; }

 private:
  const char* modelClassNames[kClassCount];
};

}  // namespace nncv
