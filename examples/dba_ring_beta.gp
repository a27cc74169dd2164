set term post eps enhanced
set output "dba_ring_beta.eps"
set size 0.8,0.7
  set xlabel "s [m]"
set ylabel "Beta Functions [m]"
set y2label "Dispersion [m]"
set ytics nomirror; set y2tics
set yrange [0:    14.10702]
set y2range [   -0.187944:    0.939718]
set style line 1 lt 1 lw 5
set style line 2 lt 2 lw 5
set style line 3 lt 3 lw 3
set style line 4 lt 1 lw 1
plot [      0.0000:    190.8000] [] \
     "dba_ring_mcod.out" using 4:($5*  0.0940) axis x1y2 notitle with fsteps ls 4, \
     "dba_ring_beta.out" using 1:2 title "{/Symbol b}_x" with lines ls 1, \
     "dba_ring_beta.out" using 1:3 title "{/Symbol b}_y" with lines ls 2, \
     "dba_ring_beta.out" using 1:4 axis x1y2 title "{/Symbol h}_x" with lines ls 3;
