#pragma once
// How a layer's picture is blended over what lies beneath it (LayerBlending).
//
// Every layer mode composites as the W3C compositing model does: with premultiplied source s and
// backdrop b, straight colours Cs = s/αs and Cb = b/αb and the mode's mixing function B,
//     co = (1 − αb)·s + (1 − αs)·b + αs·αb·B(Cb, Cs),    αo = αs + αb − αs·αb.
// B, per channel unless noted (Lum(C) = 0.3 R + 0.59 G + 0.11 B):
//   normal Cs · darken min(Cb, Cs) · lighten max(Cb, Cs) · multiply Cb·Cs · screen Cb + Cs − Cb·Cs
//   colorBurn  Cb ≥ 1 → 1; Cs ≤ 0 → 0; else 1 − min(1, (1 − Cb)/Cs)
//   colorDodge Cb ≤ 0 → 0; Cs ≥ 1 → 1; else min(1, Cb/(1 − Cs))
//   hardLight  Cs ≤ ½ → Cb·2Cs; else screen(Cb, 2Cs − 1)       overlay  hardLight(Cs, Cb)
//   softLight  Cs ≤ ½ → Cb − (1 − 2Cs)·Cb·(1 − Cb); else Cb + (2Cs − 1)·(D(Cb) − Cb),
//              D(x) = x ≤ ¼ → ((16x − 12)x + 4)x; else √x; a backdrop below 0 counts as 0
//   difference |Cb − Cs| · exclusion Cb + Cs − 2·Cb·Cs
//   hue, saturation, color, luminosity: the W3C non-separable modes (SetLum, SetSat, ClipColor).
// The image-editor modes that W3C does not define:
//   linearBurn max(0, Cb + Cs − 1) · subtract max(0, Cb − Cs)
//   divide     Cb ≤ 0 → 0; Cs ≤ 0 → 1; else min(1, Cb/Cs)
//   pinLight   Cs ≤ ½ → min(Cb, 2Cs); else max(Cb, 2Cs − 1)
//   hardMix    Cb + Cs ≥ 1 → 1; else 0
//   darkerColor  the whole colour of lower Lum (Cs when Lum(Cs) < Lum(Cb), else Cb)
//   lighterColor the whole colour of higher Lum (Cs when Lum(Cs) > Lum(Cb), else Cb)
// Values beyond 0…1 (extended range) go through the same formulas; √ and divisions are guarded,
// and so are the modes whose results would otherwise run away from a colour below black (which
// contrast above 1 or a negative brightness make): soft light and divide stay within 0…1 there, and
// ClipColor of a luminosity at or below 0, or at or above 1, is the grey of that luminosity.

namespace tandrel {

// The stored layer setting (model/records/LayerEnumerations.h), declared here without its coding
// so that pictures and frames stay cheap to include; its value 0 is `normal`.
enum class LayerBlending;

// Raw values 0 to 22.
inline constexpr int layerBlendModeCount = 23;

// Whether `mode` is one of the modes above (a value made from an unchecked integer may not be).
constexpr bool isLayerBlendMode(LayerBlending mode) {
    return int(mode) >= 0 && int(mode) < layerBlendModeCount;
}

} // namespace tandrel
