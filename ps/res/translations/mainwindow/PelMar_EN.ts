<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindowClass</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>返回主页</source>
        <translation>Go back to the main page</translation>
    </message>
    <message>
        <source>清理全部绘制效果</source>
        <translation>Clean up all draws</translation>
    </message>
    <message>
        <source>回退</source>
        <translation>Backward</translation>
    </message>
    <message>
        <source>前进</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>面部重塑</source>
        <translation>Facial
 repair</translation>
    </message>
    <message>
        <source>皮肤精修</source>
        <translation>Skin
 repair</translation>
    </message>
    <message>
        <source>眼部精修</source>
        <translation>Eye 
repair</translation>
    </message>
    <message>
        <source>鼻部精修</source>
        <translation>Nose 
repair</translation>
    </message>
    <message>
        <source>人中精修</source>
        <translation>Philtrum
repair</translation>
    </message>
    <message>
        <source>唇部精修</source>
        <translation>Lip 
repair</translation>
    </message>
    <message>
        <source>面部丰盈</source>
        <translation>Facial 
fullness</translation>
    </message>
    <message>
        <source>侧脸精修</source>
        <translation>SideFace
repair</translation>
    </message>
    <message>
        <source>其它</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>横向对比</source>
        <translation>horizontal comparison</translation>
    </message>
    <message>
        <source>脸型</source>
        <translation>Feature</translation>
    </message>
    <message>
        <source>太阳穴</source>
        <translation>Temple</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>眼睛</source>
        <translation>Eye</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>鼻子</source>
        <translation>Nose</translation>
    </message>
    <message>
        <source>鼻翼</source>
        <translation>Ala 
nasi</translation>
    </message>
    <message>
        <source>嘴唇</source>
        <translation>Lip</translation>
    </message>
    <message>
        <source>丰唇</source>
        <translation>Lip augmentation</translation>
    </message>
    <message>
        <source>下巴</source>
        <translation>Jaw</translation>
    </message>
    <message>
        <source>瘦脸</source>
        <translation>Thin face</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>画笔</source>
        <translation>Brush</translation>
    </message>
    <message>
        <source>橡皮擦</source>
        <translation>Eraser</translation>
    </message>
    <message>
        <source>强度</source>
        <translation>Strength</translation>
    </message>
    <message>
        <source>下颌</source>
        <translation>Lower jaw</translation>
    </message>
    <message>
        <source>磨皮</source>
        <translation>Exfoliating</translation>
    </message>
    <message>
        <source>美白</source>
        <translation>Skin Whitening</translation>
    </message>
    <message>
        <source>肤色</source>
        <translation>Skin color</translation>
    </message>
    <message>
        <source>红润</source>
        <translation>Ruddy</translation>
    </message>
    <message>
        <source>白皙</source>
        <translation>Fair</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>UGC</translation>
    </message>
    <message>
        <source>祛斑祛痘</source>
        <translation>Eliminate freckles</translation>
    </message>
    <message>
        <source>一键祛斑祛痘</source>
        <translation>One-Key</translation>
    </message>
    <message>
        <source>画笔大小</source>
        <translation>Brush size</translation>
    </message>
    <message>
        <source>祛皱</source>
        <translation>Eliminate wrinkles</translation>
    </message>
    <message>
        <source>祛黑眼圈</source>
        <translation>Remove dark circles</translation>
    </message>
    <message>
        <source>画笔强度</source>
        <translation>Strength of brush</translation>
    </message>
    <message>
        <source>开眼角</source>
        <translation>Open canthus</translation>
    </message>
    <message>
        <source>内眼角</source>
        <translation>EyesCornerHeight</translation>
    </message>
    <message>
        <source>外眼角</source>
        <translation>EyesLidHeight</translation>
    </message>
    <message>
        <source>亮眼</source>
        <translation>Brighten Eyes</translation>
    </message>
    <message>
        <source>双眼皮</source>
        <translation>Double Eyelid</translation>
    </message>
    <message>
        <source>样式</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>开扇</source>
        <translation>Open 
fan</translation>
    </message>
    <message>
        <source>新月</source>
        <translation>new
moon</translation>
    </message>
    <message>
        <source>平扇</source>
        <translation>Flat 
fan</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>卧蚕</source>
        <translation>Lying silkworm</translation>
    </message>
    <message>
        <source>消除眼袋</source>
        <translation>Eliminate eye bags</translation>
    </message>
    <message>
        <source>眉形</source>
        <translation>Eyebrow</translation>
    </message>
    <message>
        <source>眉宽</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>眉尾</source>
        <translation>Tail of brow</translation>
    </message>
    <message>
        <source>泪沟</source>
        <translation>Lacrimal sulcus</translation>
    </message>
    <message>
        <source>苹果肌</source>
        <translation>MFP</translation>
    </message>
    <message>
        <source>镜像</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>右脸</source>
        <translation>Right face</translation>
    </message>
    <message>
        <source>左脸</source>
        <translation>Left face</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>透明度</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>轮廓线</source>
        <translation>Contour lines</translation>
    </message>
    <message>
        <source>E-LINE</source>
        <translation>E-LINE</translation>
    </message>
    <message>
        <source>J-LINE</source>
        <translation>J-LINE</translation>
    </message>
    <message>
        <source>粗细</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>参考线</source>
        <translation>Reference line</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>角</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>山根</source>
        <translation>Root</translation>
    </message>
    <message>
        <source>鼻梁</source>
        <translation>Bridge of the nose</translation>
    </message>
    <message>
        <source>鼻尖</source>
        <translation>Nasal tip</translation>
    </message>
    <message>
        <source>鼻型</source>
        <translation>Nasal 
type</translation>
    </message>
    <message>
        <source>鼻小柱</source>
        <translation>Nasal 
columella</translation>
    </message>
    <message>
        <source>丰上唇</source>
        <translation>Fill the upper lip</translation>
    </message>
    <message>
        <source>丰下唇</source>
        <translation>Lower lip augmentation</translation>
    </message>
    <message>
        <source>M唇</source>
        <translation>M-lip</translation>
    </message>
    <message>
        <source>微笑唇</source>
        <translation>Smiling lips</translation>
    </message>
    <message>
        <source>人中沟</source>
        <translation>Philtrum</translation>
    </message>
    <message>
        <source>加深</source>
        <translation>Deepen</translation>
    </message>
    <message>
        <source>人中长度</source>
        <translation>Length of philtrum</translation>
    </message>
    <message>
        <source>额头</source>
        <translation>Forehead</translation>
    </message>
    <message>
        <source>鼻部</source>
        <translation>Nose</translation>
    </message>
    <message>
        <source>直鼻</source>
        <translation>Straight nose</translation>
    </message>
    <message>
        <source>鹰钩</source>
        <translation>Hook of eagle</translation>
    </message>
    <message>
        <source>小驼峰</source>
        <translation>Hump nose</translation>
    </message>
    <message>
        <source>鼻高</source>
        <translation>Height 
of nose</translation>
    </message>
    <message>
        <source>翘度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>下颌缘</source>
        <translation>Lower jaw</translation>
    </message>
    <message>
        <source>取消对比</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>保存对比</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>长按与原图对比</source>
        <translation>Long press to compare the original image</translation>
    </message>
    <message>
        <source>长按对比</source>
        <translation>Long press</translation>
    </message>
</context>
<context>
    <name>SaveDialogClass</name>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>保存路径</source>
        <translation>Save path</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>文件信息</source>
        <translation>File information</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Succeed</translation>
    </message>
    <message>
        <source>打开新图片</source>
        <translation>Open a new image</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Open the folder</translation>
    </message>
</context>
<context>
    <name>SaveDialog</name>
    <message>
        <source>保存失败！</source>
        <translation>Save failed!</translation>
    </message>
    <message>
        <source>选择保存路径</source>
        <translation>Select save path</translation>
    </message>
</context>
</TS>
