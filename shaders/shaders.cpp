/*
 * Holds the GLSL sources of one drawing pass as text. The vertex program takes corners already in
 * clip space and turns the eye v[0] and the target v[1] into a view ray for each. The fragment
 * program marches that ray through a field of torus, floor, boxes and sky, lights the hit, follows
 * one reflection, and then mixes in the slide and the coloured balls. Both programs read the same
 * ten-entry array v, whose w components carry values unrelated to the xyz beside them, so a change
 * to its layout has to be made in both texts.
 */
#include "shaders/shaders.h"

#include <array>
#include <cstddef>

// GLSL 1.10: no version line, the built-ins of that version. Both texts keep
// the names "v" and "srcbmp", which the pass looks up.

const char* const vertex_text = R"glsl(
uniform vec4 v[10];

void main()
{
    // Eye on the target: no forward direction exists, so look down -z.
    vec3 d = v[1].xyz - v[0].xyz;
    d = dot(d, d) > 1e-30 ? normalize(d) : vec3(0.0, 0.0, -1.0);
    // Looking straight along world up: no right vector exists, so take +x.
    vec3 r = cross(d, vec3(0.0, 1.0, 0.0));
    r = dot(r, r) > 1e-30 ? normalize(r) : vec3(1.0, 0.0, 0.0);
    vec3 u = cross(r, d);
    vec3 e = vec3(1.333 * gl_Vertex.x, gl_Vertex.y, 0.75);
    gl_TexCoord[0].xyz = mat3(r, u, d) * e;
    gl_TexCoord[1] = 0.5 + 0.5 * gl_Vertex;
    gl_Position = gl_Vertex;
}
)glsl";

// The fragment program; with BLANK_SLIDE defined, the same program for a
// slide whose every texel is 0, where the glow adds the scene colour alone.
static constexpr char fragment_program[] = R"glsl(
uniform vec4 v[10];
uniform sampler2D srcbmp;

// Shadow rays stop after this many steps with the soft factor found so far.
const int shadow_step_cap = 1000;

float sdSphere(vec3 p, float s)
{
    return length(p) - s;
}

float maxcmp(vec3 p)
{
    return max(max(p.x, p.y), p.z);
}

// The smaller of the largest per-axis excess and the length of the positive
// excesses is always the former: that length is never below the largest
// positive excess, and is 0 where none is positive.
float sdBox(vec3 p, vec3 b)
{
    return maxcmp(abs(p) - b);
}

float torus(vec3 p, vec2 t)
{
    vec2 q = vec2(length(p.xy) - t.x, p.z);
    return length(q) - t.y;
}

float lattia(vec3 p, float k)
{
    return abs(p.y - k);
}

// The shape of the scene as this frame's block sets it, worked out once
// before a loop rather than at every evaluation inside it.
struct SceneShape {
    vec2 torus;       // ring and tube radius
    float floor_y;    // height of the floor plane
    vec3 box_offset;  // drift of the box grid
    float sky_radius;
    float sky_test;   // beyond this radius only the sky is evaluated
};

SceneShape scene_shape()
{
    return SceneShape(vec2(30.0, 15.0 + v[7].w), v[3].y + 20.0 * v[9].w, vec3(0.0, 5.0 * v[3].w, 0.0),
                      800.0 - 200.0 * v[9].w, 150.0 + max(10.0 * v[3].w, 200.0));
}

float dist1(vec3 p)
{
    return torus(p, scene_shape().torus);
}

float dist2(vec3 p)
{
    return lattia(p, scene_shape().floor_y);
}

float boxes(vec3 p, vec3 offset)
{
    vec3 m = mod(p - offset, vec3(50.0, 30.0, 50.0));
    return abs(sdBox(m, vec3(5.0, 5.0, 5.0)));
}

float dist3(vec3 p)
{
    return boxes(p, scene_shape().box_offset);
}

float distSky(vec3 p)
{
    return sdSphere(p, scene_shape().sky_radius);
}

// The field of one object: 0 sky, 1 torus, 2 floor, 3 boxes.
float distobj(int material, vec3 p)
{
    if (material == 1)
        return dist1(p);
    if (material == 2)
        return dist2(p);
    if (material == 3)
        return dist3(p);
    return distSky(p);
}

// Forward differences, unscaled, pointing against the gradient. Where they
// cancel (on the floor exactly 0.05 below the plane, say) the backward
// differences give the same orientation; where both cancel the normal keeps
// its previous value.
vec3 objnormal(int material, vec3 p, float res, vec3 normal)
{
    vec3 n = vec3(res - distobj(material, p + vec3(0.1, 0.0, 0.0)),
                  res - distobj(material, p + vec3(0.0, 0.1, 0.0)),
                  res - distobj(material, p + vec3(0.0, 0.0, 0.1)));
    if (dot(n, n) <= 1e-30)
        n = vec3(distobj(material, p - vec3(0.1, 0.0, 0.0)) - res,
                 distobj(material, p - vec3(0.0, 0.1, 0.0)) - res,
                 distobj(material, p - vec3(0.0, 0.0, 0.1)) - res);
    return dot(n, n) > 1e-30 ? normalize(n) : normal;
}

// The distance to the nearest surface and its material. Beyond the sky test
// radius only the sky counts; inside it the nearest object does, on a tie
// the one tested first (torus, floor, boxes).
float field(vec3 p, SceneShape shape, out int material)
{
    float res = 1000.0;
    material = 0;
    float d = torus(p, shape.torus);
    if (d < res) {
        res = d;
        material = 1;
    }
    d = lattia(p, shape.floor_y);
    if (d < res) {
        res = d;
        material = 2;
    }
    d = boxes(p, shape.box_offset);
    if (d < res) {
        res = d;
        material = 3;
    }
    float from_centre = length(p);
    if (from_centre > shape.sky_test) {
        material = 0;
        res = from_centre - shape.sky_radius;
    }
    return res;
}

// An evaluation of the sky, or one within 0.1 of a surface, sets the normal.
bool setsnormal(int material, float res)
{
    return material == 0 || abs(res) < 0.1;
}

float distf(vec3 p, inout int material, inout vec3 normal)
{
    float res = field(p, scene_shape(), material);
    if (setsnormal(material, res))
        normal = objnormal(material, p, res, normal);
    return res;
}

void getMaterialProperties(int material, vec3 p, out vec3 amb, out vec3 dif, out vec3 spe)
{
    amb = vec3(0.7, 0.8, 1.0) * v[5].w;
    dif = amb;
    spe = vec3(0.0);
    if (material == 1) {
        amb = vec3(1.0, 0.4, 0.5);
        dif = vec3(1.0, 0.4, 0.5);
        spe = vec3(0.1, 0.1, 0.1);
    } else if (material == 2) {
        float a = step(mod(p.x, 2.0), 1.0);
        float b = step(mod(p.z + 0.5, 2.0), 1.0);
        if (mod(a + b, 1.5) < 1.0) {
            amb = vec3(0.2, 0.2, 0.2);
            dif = vec3(1.0, 1.0, 1.0);
        } else {
            amb = vec3(0.0);
            dif = vec3(0.0);
        }
        spe = vec3(0.2 + v[9].w);
    } else if (material == 3) {
        amb = vec3(0.0);
        dif = vec3(0.0);
        spe = vec3(0.5, 0.5, 0.5);
    }
}

// Where the last evaluation that sets the normal was made.
struct NormalSource {
    bool set;
    vec3 p;
    int material;
    float res;
};

// The normal of a march: that of the last evaluation that sets one, as if
// distf had run at every step, but worked out once after the loop.
vec3 marchnormal(NormalSource source, vec3 normal)
{
    return source.set ? objnormal(source.material, source.p, source.res, normal) : normal;
}

// The length test compares squares: 500 squared is the largest float whose
// rounded square root is at most 500.
vec3 rm(inout vec3 p, vec3 d, float s, float t, float n, float maxlen, inout int material, inout vec3 normal)
{
    SceneShape shape = scene_shape();
    vec3 q = p;
    float i = 0.0;
    float l = 0.0;
    float maxlen2 = maxlen * maxlen;
    NormalSource source = NormalSource(false, p, 0, 0.0);
    while (i < 1.0) {
        l = field(p, shape, material);
        if (setsnormal(material, l))
            source = NormalSource(true, p, material, l);
        if (l < 0.0)
            p = p + l * (1.0 + 1.2 * t) * d;
        else
            p = p + s * l * d;
        vec3 travelled = p - q;
        if (l < t || dot(travelled, travelled) > maxlen2)
            break;
        i = i + 1.0 / n;
    }
    normal = marchnormal(source, normal);
    return vec3(i, length(q - p), l);
}

// No step is taken while t is not below maxt: a caller that needs no shadow
// passes a maxt of 0.
float softshadow(vec3 ro, vec3 rd, float mint, float maxt, float k)
{
    SceneShape shape = scene_shape();
    float res = 1.0;
    float t = mint;
    int shadow_material = 0;
    for (int i = 0; i < shadow_step_cap; i++) {
        if (!(t < maxt))
            break;
        float h = field(ro + rd * t, shape, shadow_material);
        if (h < 0.001)
            return 0.0;
        res = min(res, k * h / t);
        t = t + h;
    }
    return res;
}

// The direction towards the light from p; from the light itself, the way
// the surface faces (against norma), so the surface there is fully lit.
vec3 lightdirection(vec3 light, vec3 p, vec3 norma, out float ll)
{
    vec3 ld = light - p;
    ll = length(ld);
    return ll > 0.0 ? ld / ll : -norma;
}

// The glow around the light on a ray that hit nothing. A segment that starts
// at the light sees it straight ahead in every direction.
vec3 missglow(vec3 light, vec3 startp, vec3 d, vec3 lightcolor)
{
    vec3 lightdir = light - startp;
    lightdir = dot(lightdir, lightdir) > 0.0 ? normalize(lightdir) : d;
    return lightcolor * pow(max(dot(lightdir, d), 0.0), 6.0) * 2.0;
}

// Grows with the segment's length up to fogdist and with the depth of its end
// below fogheight; not clamped below y = 0.
float fogfactor(float dist, float y, float fogdist, float fogheight)
{
    return min(dist, fogdist) / fogdist * (fogheight - min(y, fogheight)) / fogheight;
}

// The colour of one segment from its material colours, fogged by its length
// and the height of its end.
vec3 segmentcolor(vec3 amb, vec3 dif, float dist, float y)
{
    vec3 c = v[6].xyz * amb + (1.0 - v[6].xyz) * dif;
    float fog = fogfactor(dist, y, 150.0, 100.0);
    return v[6].xyz * v[7].xyz * fog + c * (1.0 - fog);
}

// The view ray is marched and lit; where it hit an object, the reflected ray
// is marched and lit as well, weighted by the object's specular colour.
vec3 scenecolor(vec3 wrd)
{
    vec3 eye = v[0].xyz;
    vec3 light = v[4].xyz;
    vec3 lightcolor = v[5].xyz;
    vec3 outrgb = vec3(0.0);
    vec3 contr = vec3(1.0);
    vec3 norma = vec3(0.0);
    int material = 0;

    vec3 p = eye;
    vec3 d = wrd;
    vec3 temp = rm(p, d, 0.8, 0.001, 200.0, 500.0, material, norma);
    float dist = distance(p, eye);
    vec3 amb;
    vec3 dif;
    vec3 spe;
    getMaterialProperties(material, p, amb, dif, spe);
    bool hit = temp.z < 0.1;
    bool reflected = hit && material > 0;
    vec3 ld = vec3(0.0);
    float lam = 0.0;
    float shadowmax = 0.0;
    if (hit) {
        p = p - 0.01 * d;
        float ll;
        ld = lightdirection(light, p, norma, ll);
        lam = dot(-ld, norma);
        // Where the diffuse colour is 0 (boxes, dark floor squares) the
        // shadow cannot show: no steps.
        shadowmax = dif == vec3(0.0) ? 0.0 : 0.9 * ll;
    } else {
        dif = missglow(light, eye, d, lightcolor);
    }

    // Without a hit shadowmax is 0 and the shadow takes no step.
    float ss = softshadow(p, ld, 0.02, shadowmax, 50.0);
    if (hit)
        dif = dif * lam * ss;
    outrgb = outrgb + contr * segmentcolor(amb, dif, dist, p.y);
    if (!reflected)
        return outrgb;

    vec3 startp = p;
    contr = contr * spe;
    vec3 d2 = reflect(d, norma);
    vec3 p2 = p + 0.02 * d2;
    temp = rm(p2, d2, 0.8, 0.001, 200.0, 500.0, material, norma);
    dist = distance(p2, startp);
    getMaterialProperties(material, p2, amb, dif, spe);
    if (temp.z < 0.1) {
        p2 = p2 - 0.01 * d2;
        float ll;
        ld = lightdirection(light, p2, norma, ll);
        lam = dot(-ld, norma);
        shadowmax = dif == vec3(0.0) ? 0.0 : 0.9 * ll;
        dif = dif * lam * softshadow(p2, ld, 0.02, shadowmax, 50.0);
    } else {
        dif = missglow(light, startp, d2, lightcolor);
    }
    return outrgb + contr * segmentcolor(amb, dif, dist, p2.y);
}

// The four r values of the balls to colour. An r of 0 (a ball's centre, a
// modulation at zero) is taken as 1e-6 and any r nearer 0 keeps its sign at
// that magnitude, so no term is infinite; a negative sum has no fractional
// power, and there the colour is the floor of -0.3 that the final clamp keeps.
vec3 blobmix(vec4 r, float strength)
{
    vec4 magnitude = max(abs(r), vec4(1e-6));
    r = magnitude * (1.0 - 2.0 * vec4(lessThan(r, vec4(0.0))));
    float metaball = 1.0 / r.x + 1.0 / r.y + 1.0 / r.z + 1.0 / r.w;
    if (metaball < 0.0)
        return vec3(-0.3);
    float col = pow(metaball, 4.5 / strength);
    return vec3(sin(r.x) * r.x * col, r.y * col, r.z * col);
}

vec3 blobcolor(vec2 uv)
{
    float time = 5.0 * v[3].w;
    float strength = 2.5 + sin(3.0 * time) / 2.0;
    vec2 p = 2.0 * uv - 1.0;
    vec2 c1 = vec2(0.4 * cos(time), 0.4 * sin(1.5 * time));
    vec2 c2 = vec2(0.4 * cos(2.0 * time), 0.4 * sin(time));
    vec2 c3 = vec2(0.3 * cos(2.3 * time), 0.5 * sin(2.2 * time) * cos(1.2 * time));
    float c4x = cos(1.6 * time);
    vec2 c4 = vec2(0.4 * c4x * c4x, 0.3 * sin(1.2 * time));
    vec2 o1 = p - c1;
    vec2 o2 = p + c2;
    vec2 o3 = p - c3;
    vec2 o4 = p + c4;
    vec4 r = vec4(dot(o1, o1) * 111.0 * cos(0.1 * time),
                  dot(o2, o2) * 131.0 * cos(time - 1.2),
                  dot(o3, o3) * 151.0 * cos(0.3 * time),
                  dot(o4, o4) * 161.0 * cos(0.4 * time));
    return blobmix(r, strength);
}

// The jittered slide coordinate. A beat pulse of 0 (never uploaded) holds the
// glow still: no jitter.
vec2 glowposition(vec2 uv)
{
    if (v[7].w == 0.0)
        return uv;
    float j = cos(floor(29.0 * v[3].w)) / (20.0 * v[7].w);
    return uv + vec2(j, j);
}

// Towards the centre, lengthened by 1 / v[7].w. At the exact centre, or with
// a pulse of 0, there is no direction and every tap reads the same texel.
vec2 streakdirection(vec2 texp)
{
    vec2 dir = vec2(0.5, 0.5) - texp;
    float dst = length(dir) * v[7].w;
    return dst > 0.0 ? dir / dst : vec2(0.0);
}

void main()
{
    vec3 outrgb = scenecolor(normalize(gl_TexCoord[0].xyz));
    vec2 uv = gl_TexCoord[1].xy;
#ifdef BLANK_SLIDE
    vec4 rgbsum = vec4(outrgb, 1.0);
#else
    vec2 texp = glowposition(uv);
    vec2 dir = streakdirection(texp);
    vec4 rgbsum = texture2D(srcbmp, texp) + vec4(outrgb, 1.0);
    for (int i = 0; i < 20; i++) {
        float fi = float(i);
        rgbsum = rgbsum + texture2D(srcbmp, texp + dir * fi / 300.0) * cos(fi / 10.0);
    }
#endif
    vec4 B = max(vec4(blobcolor(uv), 1.0), vec4(-0.3));
    gl_FragColor = (vec4(outrgb, 1.0) + rgbsum / 10.0 + B * v[7].w * v[9].w * cos(rgbsum * v[1].w)) * v[9].x;
}
)glsl";

// a then b, one zero-terminated string made by the compiler.
template <std::size_t A, std::size_t B>
static constexpr std::array<char, A + B - 1> joined(const char (&a)[A], const char (&b)[B])
{
    // A and B are array sizes and count the terminating zero of each literal; the result needs
    // only one, hence A + B - 1. For the define line below, 20 characters make A = 21, so the
    // program's text starts at index 20. The braces set every element to 0 first: before C++20 a
    // constexpr function may not leave a variable uninitialised.
    std::array<char, A + B - 1> out{};
    // Stops one short of A and so leaves out a's terminator. A zero in the middle would end the
    // text there for whoever reads it as a C string, and only the define line would be seen.
    for (std::size_t i = 0; i + 1 < A; ++i)
        out[i] = a[i];
    // Runs to B itself, so b's terminator is copied too and closes the whole text. Its first
    // character lands at A - 1, where a's terminator would have been. With "ab" and "c", A is 3
    // and B is 2: the first loop fills 0 and 1, this one puts c at 2 and the zero at 3, the last
    // of the 4 elements.
    for (std::size_t i = 0; i < B; ++i)
        out[A - 1 + i] = b[i];
    // A std::array can be returned by value where a plain char array cannot. The caller has to
    // keep the result in a named object: a pointer taken with data() from the temporary would
    // dangle once the statement ends.
    return out;
}

// The object has static storage, so a pointer into it stays valid for the whole run. The define
// must stand before the #ifdef that tests it, and its line break is needed because a directive
// ends with its line. This order works only while fragment_program has no #version line: GLSL
// wants that directive ahead of everything but comments and blanks, so a version would have to go
// in front of the define. The extra line also moves the line numbers in the compile log up by one
// against the plain program.
static constexpr auto blank_slide_program = joined("#define BLANK_SLIDE\n", fragment_program);

// BLANK_SLIDE is undefined here, so the slide is sampled 21 times per pixel: once at the jittered
// coordinate, then 20 taps towards the centre. Tap 0 has weight cos(0) = 1 and reads the first
// texel again; from tap 16 on the weight is negative, cos(1.6) being about -0.03, so the far taps
// subtract. With v[7].w at 1 the last tap lies 19 / 300, about 0.063, away in texture coordinates;
// at 0.5 it lies twice as far. The sum, which includes the scene colour, is divided by 10 before
// it is added.
const char* const fragment_text = fragment_program;
// Gives the same picture as the full program only where the slide's texels are 0 in alpha too,
// since the samples then add nothing and the sum is the scene colour with alpha 1. A scene value
// of 0.5 becomes 0.5 + 0.05 = 0.55 in both, before the balls and the factor v[9].x. It saves the
// 21 texture reads. As main no longer reaches srcbmp, the linker may drop that uniform and its
// lookup return -1, a location that OpenGL ignores when a value is set; v stays in use.
const char* const blank_slide_fragment_text = blank_slide_program.data();
