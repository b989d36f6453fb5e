% Read before every corpus score (lilypond -dinclude-settings): names each
% grob in the SVG output (class = the grob's name, id, and the number of its
% staff), and writes one line a notehead, fret number or rest to
% events.tsv in the current folder, with its id, so the truth can tie the
% source's notes to the drawn heads:
%   id  staff  voice  onset  grace-onset  duration  log  kind  midi  step  alter  octave
%   bar  dots  scale  clef  key  time
% Moments are exact fractions of a whole note ("3/8"); log is the
% duration's (0 whole, 1 half, -1 breve); kind is note or rest; bar is the
% bar number the note sounds in, dots the duration's dots, scale its tuplet
% factor ("2/3"); clef (glyph:position), key (sharps, or flats as a
% negative count) and time ("3/4") are those in force. Every grob also
% carries the bar number it was made in (data-bar): a barline's opens that
% bar and closes the one before.

#(define tm-grob-count 0)
#(define tm-staves (make-hash-table))
#(define tm-voices (make-hash-table))
#(define tm-staff-count 0)

#(define (tm-number table ctx next)
   (or (hashq-ref table ctx)
       (let ((n (next)))
         (hashq-set! table ctx n)
         n)))

#(define (tm-staff-of ctx)
   (let ((s (ly:context-find ctx 'Staff)))
     (and s (tm-number tm-staves s
                       (lambda () (set! tm-staff-count (+ tm-staff-count 1))
                               (- tm-staff-count 1))))))

% Voices count from 0 within their staff, in the order they first sound.
#(define (tm-voice-of ctx staff)
   (let ((v (ly:context-find ctx 'Voice)))
     (and v (tm-number tm-voices v
                       (lambda ()
                         (let ((n (hash-count (lambda (k val) (eqv? (car val) staff)) tm-voices)))
                           n))))))

#(define (tm-frac num den) (format #f "~a/~a" num den))

#(define (tm-moment m)
   (tm-frac (ly:moment-main-numerator m) (ly:moment-main-denominator m)))
#(define (tm-grace m)
   (tm-frac (ly:moment-grace-numerator m) (ly:moment-grace-denominator m)))

% Sharps as a positive count, flats as a negative one.
#(define (tm-fifths alist)
   (let ((alts (filter (lambda (a) (not (zero? a)))
                       (map (lambda (e) (cdr e)) (if (list? alist) alist '())))))
     (if (null? alts) 0
         (if (> (car alts) 0) (length alts) (- (length alts))))))

#(define (tm-context-fields ctx dur)
   (let ((bar (ly:context-property ctx 'currentBarNumber 0))
         (glyph (ly:context-property ctx 'clefGlyph "-"))
         (pos (ly:context-property ctx 'clefPosition 0))
         (keys (ly:context-property ctx 'keyAlterations '()))
         (frac (ly:context-property ctx 'timeSignatureFraction #f)))
     (list (number->string bar)
           (if (ly:duration? dur) (number->string (ly:duration-dot-count dur)) "0")
           (if (ly:duration? dur)
               (let ((f (ly:duration-scale dur))) (tm-frac (numerator f) (denominator f)))
               "1/1")
           (format #f "~a:~a" glyph pos)
           (number->string (tm-fifths keys))
           (if (pair? frac) (tm-frac (car frac) (cdr frac)) "-"))))

#(define (tm-event-line id staff voice ctx ev kind)
   (let* ((now (ly:context-current-moment ctx))
          (dur (ly:event-property ev 'duration))
          (len (if (ly:duration? dur) (ly:duration-length dur) (ly:make-moment 0)))
          (pitch (ly:event-property ev 'pitch))
          (p (open-file "events.tsv" "a")))
     (display
      (string-join
       (append
        (list id (number->string staff) (number->string voice) (tm-moment now) (tm-grace now)
              (tm-moment len) (if (ly:duration? dur) (number->string (ly:duration-log dur)) "-") kind)
        (if (ly:pitch? pitch)
            (list (number->string (+ 60 (ly:pitch-semitones pitch)))
                  (number->string (ly:pitch-notename pitch))
                  (let ((a (ly:pitch-alteration pitch)))
                    (tm-frac (numerator a) (denominator a)))
                  (number->string (ly:pitch-octave pitch)))
            (list "-" "-" "-" "-"))
        (tm-context-fields ctx dur))
       "\t")
      p)
     (newline p)
     (close p)))

% What the truth needs to name a symbol: its glyph, duration log, the
% script's glyph for its direction, a dynamic's letters, a time signature,
% the bars of a multi-bar rest.
#(define (tm-glyph g)
   (let* ((glyph (ly:grob-property g 'glyph-name #f))
          (log (ly:grob-property g 'duration-log #f))
          (script (ly:grob-property g 'script-stencil #f))
          (dir (ly:grob-property g 'direction #f))
          (ev (event-cause g))
          (text (and ev (ly:event-property ev 'text #f)))
          (frac (ly:grob-property g 'fraction #f))
          (measures (and (grob::has-interface g 'multi-measure-rest-interface)
                         (ly:grob-property g 'measure-count #f)))
          (keys (ly:grob-property g 'alteration-alist #f)))
     (append
      (if (string? glyph) (list (cons 'data-glyph glyph)) '())
      (if (integer? log) (list (cons 'data-log (number->string log))) '())
      (if (and (pair? script) (pair? (cdr script)))
          (list (cons 'data-glyph (string-append "scripts."
                                                 (if (eqv? dir DOWN) (cadr script) (cddr script)))))
          '())
      (if (string? text) (list (cons 'data-text text)) '())
      (if (pair? frac) (list (cons 'data-fraction (format #f "~a/~a" (car frac) (cdr frac)))) '())
      (if (integer? measures) (list (cons 'data-measures (number->string measures))) '())
      (if (and (pair? keys) (pair? (car keys)))
          (list (cons 'data-key (if (> (cdar keys) 0) "sharp" "flat")))
          '()))))

#(define (tm-tagger context)
   (make-engraver
    (acknowledgers
     ((grob-interface engraver grob source-engraver)
      (set! tm-grob-count (+ tm-grob-count 1))
      (let* ((name (symbol->string (assq-ref (ly:grob-property grob 'meta) 'name)))
             (id (format #f "g~a" tm-grob-count))
             (ctx (ly:translator-context source-engraver))
             (staff (tm-staff-of ctx))
             (bar (number->string (ly:context-property ctx 'currentBarNumber 0))))
        ;; Read when the page is drawn, so glyphs and directions are known.
        (ly:grob-set-property! grob 'output-attributes
                               (lambda (g)
                                 (append (list (cons 'class name) (cons 'id id) (cons 'data-bar bar))
                                         (if staff (list (cons 'data-staff (number->string staff))) '())
                                         (tm-glyph g))))
        (if (and staff (member name '("NoteHead" "Rest" "TabNoteHead")))
            (let ((ev (event-cause grob))
                  (voice (ly:context-find ctx 'Voice)))
              (if (and ev voice)
                  (begin
                    (if (not (hashq-ref tm-voices voice))
                        (hashq-set! tm-voices voice
                                    (cons staff (hash-count (lambda (k val) (eqv? (car val) staff)) tm-voices))))
                    (tm-event-line id staff (cdr (hashq-ref tm-voices voice)) ctx ev
                                   (if (equal? name "Rest") "rest" "note")))))))))))

\layout {
  \context { \Score \consists #tm-tagger }
}

% Lyrics in a font named outright: the SVG and PDF backends measure the
% default text font's syllables differently, which moves the notes.
\layout {
  \context { \Lyrics \override LyricText.font-name = "DejaVu Serif" }
}
