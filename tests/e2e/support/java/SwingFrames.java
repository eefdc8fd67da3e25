import java.awt.Robot;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import javax.swing.JFrame;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;

// A Swing program of one frame per title, each with a text field, side by side. Java's
// toolkit takes the focus itself when the window manager offers it (WM_TAKE_FOCUS).
//
// Its input: a line "idle" is answered with the line "idle" once the toolkit has handled every
// event that had reached it (Robot.waitForIdle); the program ends with its input.
public class SwingFrames {
    public static void main(String[] titles) throws Exception {
        SwingUtilities.invokeAndWait(() -> {
            int x = 0;
            for (String title : titles) {
                JFrame frame = new JFrame(title);
                frame.add(new JTextField(20));
                frame.setDefaultCloseOperation(JFrame.DISPOSE_ON_CLOSE);
                frame.setBounds(x, 40, 360, 240);
                x += 380;
                frame.setVisible(true);
            }
        });
        Robot robot = new Robot();
        BufferedReader input = new BufferedReader(new InputStreamReader(System.in));
        for (String line; (line = input.readLine()) != null; ) {
            if (!line.equals("idle")) continue;
            robot.waitForIdle();
            System.out.println("idle");
            System.out.flush();
        }
        System.exit(0);
    }
}
