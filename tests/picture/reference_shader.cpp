#include "tests/picture/reference_shader.h"

#include "demo/gl_program.h"
#include "demo/intro.h"
#include "demo/scene_params.h"
#include "demo/text_slides.h"
#include "demo/timeline.h"

#include <GL/gl.h>

// The fragment program as it stood before the speed work, frozen: the
// yardstick that the shipped program's pixels must equal and its speed is
// measured against. Do not edit; the shipped text is the one to change.

const char* const reference_fragment_text = R"glsl(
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

float sdBox(vec3 p, vec3 b)
{
    vec3 di = abs(p) - b;
    return min(maxcmp(di), length(max(di, 0.0)));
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

float dist1(vec3 p)
{
    return torus(p, vec2(30.0, 15.0 + v[7].w));
}

float dist2(vec3 p)
{
    return lattia(p, v[3].y + 20.0 * v[9].w);
}

float dist3(vec3 p)
{
    vec3 m = mod(p - vec3(0.0, 5.0 * v[3].w, 0.0), vec3(50.0, 30.0, 50.0));
    return abs(sdBox(m, vec3(5.0, 5.0, 5.0)));
}

float distSky(vec3 p)
{
    return sdSphere(p, 800.0 - 200.0 * v[9].w);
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

float distf(vec3 p, inout int material, inout vec3 normal)
{
    float res = 1000.0;
    material = 0;
    float e = 0.1;
    if (length(p) > 150.0 + max(10.0 * v[3].w, 200.0)) {
        material = 0;
        res = distSky(p);
        normal = objnormal(0, p, res, normal);
        return res;
    }
    float d = dist1(p);
    if (d < res) {
        res = d;
        material = 1;
    }
    d = dist2(p);
    if (d < res) {
        res = d;
        material = 2;
    }
    d = dist3(p);
    if (d < res) {
        res = d;
        material = 3;
    }
    if (abs(res) < e)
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

vec3 rm(inout vec3 p, vec3 d, float s, float t, float n, float maxlen, inout int material, inout vec3 normal)
{
    vec3 q = p;
    float i = 0.0;
    float l = 0.0;
    while (i < 1.0) {
        l = distf(p, material, normal);
        if (l < 0.0)
            p = p + l * (1.0 + 1.2 * t) * d;
        else
            p = p + s * l * d;
        if (l < t)
            break;
        if (length(p - q) > maxlen)
            break;
        i = i + 1.0 / n;
    }
    return vec3(i, length(q - p), l);
}

float softshadow(vec3 ro, vec3 rd, float mint, float maxt, float k)
{
    float res = 1.0;
    float t = mint;
    int shadow_material = 0;
    vec3 shadow_normal = vec3(0.0);
    for (int i = 0; i < shadow_step_cap; i++) {
        if (!(t < maxt))
            break;
        float h = distf(ro + rd * t, shadow_material, shadow_normal);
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

vec3 scenecolor(vec3 wrd)
{
    vec3 eye = v[0].xyz;
    vec3 light = v[4].xyz;
    vec3 lightcolor = v[5].xyz;
    vec3 outrgb = vec3(0.0);
    vec3 contr = vec3(1.0);
    vec3 startp = eye;
    vec3 norma = vec3(0.0);
    int material = 0;
    float fogdist = 150.0;
    float fogheight = 100.0;
    vec3 stack_p[10];
    vec3 stack_d[10];
    vec3 stack_contr[10];
    int stack_ind = 0;
    stack_p[0] = eye;
    stack_d[0] = wrd;
    stack_contr[0] = vec3(1.0);
    stack_ind = 1;
    for (float pass = 0.0; pass < 2.0; pass += 1.0) {
        stack_ind = stack_ind - 1;
        vec3 p = stack_p[stack_ind];
        vec3 d = stack_d[stack_ind];
        contr = stack_contr[stack_ind];
        vec3 temp = rm(p, d, 0.8, 0.001, 200.0, 500.0, material, norma);
        float dist = distance(p, startp);
        vec3 amb;
        vec3 dif;
        vec3 spe;
        getMaterialProperties(material, p, amb, dif, spe);
        if (temp.z < 0.1) {
            p = p - 0.01 * d;
            float ll;
            vec3 ld = lightdirection(light, p, norma, ll);
            float lam = dot(-ld, norma);
            float ss = softshadow(p, ld, 0.02, 0.9 * ll, 50.0);
            dif = dif * lam * ss;
            if (material > 0) {
                d = reflect(d, norma);
                stack_p[stack_ind] = p + 0.02 * d;
                stack_d[stack_ind] = d;
                stack_contr[stack_ind] = contr * spe;
                stack_ind = stack_ind + 1;
            }
        } else {
            dif = missglow(light, startp, d, lightcolor);
        }
        vec3 c = v[6].xyz * amb + (1.0 - v[6].xyz) * dif;
        float fog = fogfactor(dist, p.y, fogdist, fogheight);
        c = v[6].xyz * v[7].xyz * fog + c * (1.0 - fog);
        outrgb = outrgb + contr * c;
        startp = p;
        if (stack_ind == 0)
            break;
    }
    return outrgb;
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
    vec2 texp = glowposition(uv);
    vec2 dir = streakdirection(texp);
    vec4 rgbsum = texture2D(srcbmp, texp) + vec4(outrgb, 1.0);
    for (int i = 0; i < 20; i++) {
        float fi = float(i);
        rgbsum = rgbsum + texture2D(srcbmp, texp + dir * fi / 300.0) * cos(fi / 10.0);
    }
    vec4 B = max(vec4(blobcolor(uv), 1.0), vec4(-0.3));
    gl_FragColor = (vec4(outrgb, 1.0) + rgbsum / 10.0 + B * v[7].w * v[9].w * cos(rgbsum * v[1].w)) * v[9].x;
}
)glsl";

void reference_pass(unsigned program)
{
    gl_call_use_program(program);
    gl_call_uniform4fv(gl_call_get_uniform_location(program, "v"), 10, scene_params_floats());
    gl_call_active_texture(0x84C0);
    glBindTexture(GL_TEXTURE_2D, slide_texture);
    text_slides_upload(bar);
    gl_call_uniform1i(gl_call_get_uniform_location(program, "srcbmp"), 0);
    glRects(-1, -1, 1, 1);
}
